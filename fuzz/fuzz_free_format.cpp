// The free-format reader over arbitrary bytes. The first bytes are a script
// of items (integers, reals, character items, real arrays) grouped into
// statements, repeated until the text fails or ends; the rest is the text.
// The same script runs three ways, which must agree value for value:
// returning its status, through the throwing calls (the failure becomes an exception),
// and with each real array read as that many single reals.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "io/free_format.hpp"

namespace quilmeran::fuzzing {
namespace {

constexpr std::int32_t TEXT_UNIT = 31;
// Statements per input at most: every statement takes at least one record.
constexpr int MAX_STATEMENTS = 2000;

enum class Kind { Int32, Real, Text, RealArray };

// One script byte: bits 0-1 the kind, bits 2-5 the length of a character
// item less one or the element count of an array, bit 6 ends the statement.
struct Item {
  Kind kind;
  std::size_t size;
  bool ends_statement;
};

// An item's content, kept from one statement to the next as the program
// keeps its point record.
struct Slot {
  std::int32_t integer = 0;
  double real = 0.0;
  std::string text;
  std::vector<double> array;
};

enum class Way { Status, Fatal, SingleReals };

std::vector<std::uint64_t> run(UnitTable& units, const std::vector<Item>& script,
                               const std::string& path, Way way) {
  FUZZ_CHECK(units.try_open(TEXT_UNIT, path, OpenStatus::Old).status == IO_OK);
  Unit& text = units.unit(TEXT_UNIT);
  FreeFormatReader reader(text);
  // The fatal way throws each failure as the plain calls do.
  const auto step = [&](IoStatus got) {
    if (got != IO_OK && way == Way::Fatal) text.fail_io(got);
    return got;
  };
  std::vector<Slot> slots(script.size());
  for (std::size_t i = 0; i < script.size(); ++i)
    if (script[i].kind == Kind::RealArray) slots[i].array.assign(script[i].size, 0.0);

  std::vector<std::uint64_t> trace;
  auto record_slots = [&] {
    for (const Slot& s : slots) {
      trace.push_back(static_cast<std::uint32_t>(s.integer));
      trace.push_back(std::bit_cast<std::uint64_t>(s.real));
      for (char c : s.text) trace.push_back(static_cast<unsigned char>(c));
      for (double v : s.array) trace.push_back(std::bit_cast<std::uint64_t>(v));
    }
  };

  IoStatus status = IO_OK;
  try {
    for (int statement = 0; status == IO_OK && statement < MAX_STATEMENTS;) {
      status = step(reader.try_begin_read());
      for (std::size_t i = 0; i < script.size() && status == IO_OK; ++i) {
        Slot& slot = slots[i];
        switch (script[i].kind) {
          case Kind::Int32:
            status = step(reader.try_read_int32(slot.integer));
            break;
          case Kind::Real:
            status = step(reader.try_read_real(slot.real));
            break;
          case Kind::Text:
            status = step(reader.try_read_text(slot.text, script[i].size));
            FUZZ_CHECK(status != IO_OK || slot.text.empty() || slot.text.size() == script[i].size);
            break;
          case Kind::RealArray:
            if (way == Way::SingleReals) {
              for (double& element : slot.array)
                if (status == IO_OK) status = step(reader.try_read_real(element));
            } else {
              status = step(reader.try_read_real_array(slot.array));
            }
            break;
        }
        if (status == IO_OK && (script[i].ends_statement || i + 1 == script.size())) {
          status = step(reader.try_end_read());
          record_slots();
          ++statement;
          if (status == IO_OK && i + 1 < script.size()) status = step(reader.try_begin_read());
        }
      }
    }
  } catch (const FatalFailure& failure) {
    FUZZ_CHECK(way == Way::Fatal);
    status = failure.error() == ERR_END_OF_FILE ? IO_END_OF_FILE : failure.error();
  }
  // The failures that free-format reading can meet.
  FUZZ_CHECK(status == IO_OK || status == IO_END_OF_FILE || status == ERR_RECORD_TOO_LONG ||
             status == ERR_READ || status == ERR_NO_MEMORY || status == ERR_SYNTAX ||
             status == ERR_INPUT_CONVERSION);
  if (status != IO_OK) record_slots();
  trace.push_back(static_cast<std::uint32_t>(status));
  FUZZ_CHECK(units.unit(TEXT_UNIT).try_close() == IO_OK);
  return trace;
}

}  // namespace
}  // namespace quilmeran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quilmeran::fuzzing;
  if (size == 0) return 0;
  const std::size_t script_size = 1 + data[0] % 8;
  if (size < 1 + script_size) return 0;
  std::vector<Item> script;
  for (std::size_t i = 1; i <= script_size; ++i) {
    const std::uint8_t b = data[i];
    const Kind kind = static_cast<Kind>(b & 3);
    const std::size_t n = (b >> 2) & 15;
    script.push_back({kind, kind == Kind::Text ? n + 1 : n, (b & 0x40) != 0});
  }
  static MemoryFile file("free-format");
  file.assign(std::string_view(reinterpret_cast<const char*>(data) + 1 + script_size,
                               size - 1 - script_size));
  quilmeran::UnitTable units;
  const auto with_status = run(units, script, file.path(), Way::Status);
  FUZZ_CHECK(run(units, script, file.path(), Way::Fatal) == with_status);
  FUZZ_CHECK(run(units, script, file.path(), Way::SingleReals) == with_status);
  return 0;
}
