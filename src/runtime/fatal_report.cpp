// The fatal error report: the catalogue of error numbers and their messages,
// the report of a failure, and its exit status.
#include "runtime/fatal_report.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <new>
#include <string>

#include "runtime/error_stream.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/traceback.hpp"

namespace quilmeran {

namespace {

struct CatalogueEntry {
  std::int32_t number;
  std::string_view text;
};

constexpr CatalogueEntry CATALOGUE[] = {
    {ERR_PERMISSION, "permission to access file denied, unit %d, file %s"},
    {ERR_REWIND, "REWIND error, unit %d, file %s"},
    {ERR_RECORD_TOO_LONG, "input record too long, unit %d, file %s"},
    {ERR_END_OF_FILE, "end-of-file during read, unit %d, file %s"},
    {ERR_CLOSE, "CLOSE error, unit %d, file %s"},
    {ERR_FILE_NOT_FOUND, "file not found, unit %d, file %s"},
    {ERR_OPEN_FAILURE, "open failure, unit %d, file %s"},
    {ERR_WRITE, "error during write, unit %d, file %s"},
    {ERR_READ, "error during read, unit %d, file %s"},
    {ERR_NO_MEMORY, "insufficient virtual memory"},
    {ERR_NO_DEVICE, "no such device, unit %d, file %s"},
    {ERR_FILE_NAME, "file name specification error, unit %d, file %s"},
    {ERR_WRITE_READONLY, "write to READONLY file, unit %d, file %s"},
    {ERR_SYNTAX, "list-directed I/O syntax error, unit %d, file %s"},
    {ERR_INPUT_CONVERSION, "input conversion error, unit %d, file %s"},
    {ERR_RECORD_OVERFLOW, "output statement overflows record, unit %d, file %s"},
    {ERR_CONSOLE_EVENT, "program aborting due to %s event"},
};

bool traceback_shown = true;

}  // namespace

std::string expand_message(std::string_view text, std::int32_t number,
                                   std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out += std::to_string(number);
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += name;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view error_message(std::int32_t number) {
  for (const CatalogueEntry& e : CATALOGUE)
    if (e.number == number) return e.text;
  return "unknown error %d, unit %d, file %s";
}

namespace {

// The text of a report, appended to `text`.
void append_fatal_report(std::string& text, const FatalFailure& failure,
                         std::string_view command) {
  if (!failure.reason().empty())
    text.append(command).append(": ").append(failure.reason()).append("\n");
  char number[16];
  const int digits = std::snprintf(number, sizeof number, "%d", failure.error());
  text.append(command).append(": severe (").append(number, static_cast<std::size_t>(digits));
  text.append("): ").append(failure.what()).append("\n");
  if (traceback_shown) append_traceback(text, failure.traceback());
  if (!failure.note().empty())
    text.append(command).append(": note: ").append(failure.note()).append("\n");
}

// Room for a report of no unit and its traceback, taken at start-up: the
// report of a failed allocation is made in it when no memory is left.
constexpr std::size_t REPORT_ROOM = 16 * 1024;
std::string& report_text() {
  static std::string text;
  return text;
}
// Memory kept from start-up and given back at the report, for the names of
// the traceback's routines (the program's symbol table, their demangling);
// where even that cannot be had they read as they can without it.
constexpr std::size_t NAMES_ROOM = std::size_t{1} << 20;
void* names_room = nullptr;

}  // namespace

std::string fatal_report_text(const FatalFailure& failure, std::string_view command) {
  std::string text;
  append_fatal_report(text, failure, command);
  return text;
}

void reserve_fatal_report() {
  report_text().reserve(REPORT_ROOM);
  if (names_room == nullptr) names_room = std::malloc(NAMES_ROOM);
  // The first traceback loads the unwinder, which allocates.
  [[maybe_unused]] const Traceback first = capture_traceback();
}

void write_fatal_report(const FatalFailure& failure, std::string_view command) {
  std::free(std::exchange(names_room, nullptr));
  std::string& text = report_text();
  text.clear();
  try {
    append_fatal_report(text, failure, command);
  } catch (const std::bad_alloc&) {
    // A report longer than its room (or no room taken), with no memory for
    // more: its lines piece by piece, without the traceback.
    const auto piece = [](std::string_view bytes) { write_error_stream(bytes, true); };
    if (!failure.reason().empty()) {
      piece(command), piece(": "), piece(failure.reason()), piece("\n");
    }
    char number[16];
    const int digits = std::snprintf(number, sizeof number, "%d", failure.error());
    piece(command), piece(": severe ("), piece(std::string_view(number, digits > 0 ? digits : 0));
    piece("): "), piece(failure.what()), piece("\n");
    return;
  }
  write_error_stream(text, true);
}

// The error's own code is hexadecimal C0000000 plus its number, but a
// process here ends with 8 bits of status: the low byte of that code is
// kept, which is the error number itself for every number of the catalogue
// (all below 256), so a script reads 29 for "file not found" as the report
// says.
int fatal_exit_status(const FatalFailure& failure) { return failure.error() & 0xFF; }

void throw_failure(std::int32_t error) { throw FatalFailure(error, capture_traceback()); }

void show_traceback(bool shown) { traceback_shown = shown; }

void write_report_line(std::string_view text) {
  std::string line(REPORT_PREFIX);
  line.append(": ").append(text).append("\n");
  write_error_stream(line, false);
}

}  // namespace quilmeran
