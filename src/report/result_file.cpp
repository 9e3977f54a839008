#include "report/result_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/statistics.hpp"
#include "io/edit_format.hpp"
#include "report/markup.hpp"

namespace quilmeran::report {

namespace {

// Where one field of a result record stands.
struct FieldSlot {
  std::size_t column = 0;  // 0-based
  int width = 0;
  int decimals = 0;
  bool integer = false;
};

// The slots of the record layout that the point loop writes.
constexpr std::array<FieldSlot, RESULT_FIELDS> result_slots() {
  std::array<FieldSlot, RESULT_FIELDS> slots{};
  std::size_t column = 0;
  std::size_t field = 0;
  for (const EditItem& item : RESULT_RECORD)
    for (int r = 0; r < item.repeat; ++r) {
      slots[field++] = {column, item.width, item.decimals, item.kind == EditItemKind::Integer};
      column += static_cast<std::size_t>(item.width);
    }
  return slots;
}

constexpr std::array<FieldSlot, RESULT_FIELDS> SLOTS = result_slots();
constexpr std::size_t RECORD_LENGTH = SLOTS.back().column + SLOTS.back().width;
static_assert(RECORD_LENGTH == 67);
// A line without an end is no record long before it would fill the memory.
constexpr std::size_t MAX_LINE = std::size_t{1} << 16;

constexpr std::string_view FIELD_NAMES[RESULT_FIELDS] = {
    "id", "latitude", "longitude", "height", "difference", "observed", "interpolated"};

// 10^d for the decimals of the layout, each exact as a double.
constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// A field exactly as the program writes it (blanks, an optional minus, the
// digits, a point and d decimals) is the integer of its digits over 10^d:
// at most 12 digits and an exact power of ten, so the one division is
// correctly rounded and gives the double that the general conversion gives.
// Any other form is left to the general conversion.
bool parse_written_fixed(std::string_view field, int d, double& out) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && field[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t point = field.size() - static_cast<std::size_t>(d) - 1;
  if (point >= field.size() || point < i || field[point] != '.') return false;
  std::int64_t m = 0;
  for (std::size_t k = i; k < field.size(); ++k) {
    if (k == point) continue;
    const char c = field[k];
    if (c < '0' || c > '9') return false;
    m = m * 10 + (c - '0');
  }
  if (point == i && d == 0) return false;  // a point alone is no number
  const double value = static_cast<double>(m) / POWERS_OF_TEN[d];
  out = negative ? -value : value;
  return true;
}

}  // namespace

std::string_view field_name(int field) { return FIELD_NAMES[field]; }

std::string_view field_text(std::string_view record, int field) {
  std::string_view text = record.substr(SLOTS[field].column, static_cast<std::size_t>(SLOTS[field].width));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

ResultFileReader::~ResultFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ResultFileReader::open(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    failure_ = path_ + ": " + std::strerror(errno);
    return false;
  }
  // A run of the program holds its result file under an exclusive lock
  // while it writes it: a page of a file half written would pass for the
  // page of the whole.
  if (::flock(fd_, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    failure_ = path_ + ": a run of quilmeran is still writing it; make the page when the run "
                       "has ended";
    return false;
  }
  buffer_.set_record_limit(MAX_LINE);
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
    records_expected_ = static_cast<std::size_t>(st.st_size) / (RECORD_LENGTH + 1);  // at least a LF each
  return true;
}

ReadResult ResultFileReader::fail(std::string what) {
  failure_ = path_ + ", line " + std::to_string(line_) + ": " + what;
  return ReadResult::Failure;
}

ReadResult ResultFileReader::next(ResultRecord& record) {
  int platform_error = 0;
  const IoStatus status = buffer_.next_record(fd_, text_, platform_error);
  if (status == IO_END_OF_FILE) return ReadResult::End;
  if (status != IO_OK) {
    failure_ = path_ + ": " +
               (status == ERR_READ ? std::string(std::strerror(platform_error))
                                   : "line " + std::to_string(line_ + 1) + ": no line end in " +
                                         std::to_string(MAX_LINE) +
                                         " characters; a record has " +
                                         std::to_string(RECORD_LENGTH));
    return ReadResult::Failure;
  }
  ++line_;
  if (text_.size() != RECORD_LENGTH)
    return fail("the record has " + std::to_string(text_.size()) + " characters, not " +
                std::to_string(RECORD_LENGTH));
  double* const reals[RESULT_FIELDS] = {nullptr,          &record.lat,      &record.lon,
                                        &record.height,   &record.difference, &record.observed,
                                        &record.interpolated};
  for (int f = 0; f < RESULT_FIELDS; ++f) {
    const FieldSlot& slot = SLOTS[f];
    const std::string_view field = text_.substr(slot.column, static_cast<std::size_t>(slot.width));
    bool ok = true;
    const char* first = field.data();
    const char* last = first + field.size();
    if (slot.integer)
      ok = parse_integer_field(first, last, record.id).status == ParseStatus::Ok;
    else if (!parse_written_fixed(field, slot.decimals, *reals[f]))
      ok = parse_fixed_field(first, last, slot.decimals, *reals[f]).status == ParseStatus::Ok;
    if (!ok)
      return fail("field " + std::to_string(f + 1) + " (" + std::string(FIELD_NAMES[f]) +
                  ", columns " + std::to_string(slot.column + 1) + "-" +
                  std::to_string(slot.column + static_cast<std::size_t>(slot.width)) +
                  ") is not a number: '" + printable(field) + "'");
  }
  return ReadResult::Record;
}

bool ResultFileReader::has_grid_value() const { return !has_no_grid_value(text_); }

}  // namespace quilmeran::report
