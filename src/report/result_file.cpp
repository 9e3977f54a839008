#include "report/result_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/line_limit.hpp"
#include "runtime/command_failure.hpp"
#include "report/markup.hpp"

namespace quilmeran::report {

namespace {

static_assert(RESULT_RECORD_CHARS == 67);

constexpr std::string_view FIELD_NAMES[RESULT_FIELD_COUNT] = {
    "id", "latitude", "longitude", "height", "difference", "observed", "interpolated"};

}  // namespace

ResultFileReader::~ResultFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void ResultFileReader::open(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw CommandFailure(path_ + ": " + std::strerror(errno));
  // A run of the program holds its result file under an exclusive lock
  // while it writes it: a page of a file half written would pass for the
  // page of the whole.
  if (::flock(fd_, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    throw CommandFailure(path_ + ": a run of quilmeran is still writing it; make the page when the run "
                                 "has ended");
  buffer_.set_record_limit(MAX_LINE);
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
    records_expected_ = static_cast<std::size_t>(st.st_size) / (RESULT_RECORD_CHARS + 1);  // at least a LF each
}

void ResultFileReader::fail(const std::string& what) const {
  throw CommandFailure(path_ + ", line " + std::to_string(line_) + ": " + what);
}

bool ResultFileReader::next(ResultRecord& record) {
  int platform_error = 0;
  const IoStatus status = buffer_.next_record(fd_, text_, platform_error);
  if (status == IO_END_OF_FILE) return false;
  if (status != IO_OK)
    throw CommandFailure(path_ + ": " +
                         (status == ERR_READ ? std::string(std::strerror(platform_error))
                                             : "line " + std::to_string(line_ + 1) + ": no line end in " +
                                                   std::to_string(MAX_LINE) + " characters; a record has " +
                                                   std::to_string(RESULT_RECORD_CHARS)));
  ++line_;
  if (text_.size() != RESULT_RECORD_CHARS)
    fail("the record has " + std::to_string(text_.size()) + " characters, not " +
         std::to_string(RESULT_RECORD_CHARS));
  // The fields as the statistics read a record back, so that the same bytes
  // give the same values.
  const int converted = convert_result_record(text_, record);
  if (converted < RESULT_FIELD_COUNT) {
    const std::size_t column = field_column(RESULT_RECORD, converted);
    const std::size_t width = field_width(RESULT_RECORD, converted);
    fail("field " + std::to_string(converted + 1) + " (" + std::string(FIELD_NAMES[converted]) +
         ", columns " + std::to_string(column + 1) + "-" + std::to_string(column + width) +
         ") is not a number: '" + printable(text_.substr(column, width)) + "'");
  }
  return true;
}

bool ResultFileReader::has_grid_value() const { return !has_no_grid_value(text_); }

}  // namespace quilmeran::report
