#include "report/result_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/line_limit.hpp"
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
    records_expected_ = static_cast<std::size_t>(st.st_size) / (RESULT_RECORD_CHARS + 1);  // at least a LF each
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
                                         std::to_string(RESULT_RECORD_CHARS));
    return ReadResult::Failure;
  }
  ++line_;
  if (text_.size() != RESULT_RECORD_CHARS)
    return fail("the record has " + std::to_string(text_.size()) + " characters, not " +
                std::to_string(RESULT_RECORD_CHARS));
  // The fields as the statistics read a record back, so that the same bytes
  // give the same values.
  const int converted = convert_result_record(text_, record);
  if (converted < RESULT_FIELD_COUNT) {
    const std::size_t column = field_column(RESULT_RECORD, converted);
    const std::size_t width = field_width(RESULT_RECORD, converted);
    return fail("field " + std::to_string(converted + 1) + " (" + std::string(FIELD_NAMES[converted]) +
                ", columns " + std::to_string(column + 1) + "-" + std::to_string(column + width) +
                ") is not a number: '" + printable(text_.substr(column, width)) + "'");
  }
  return ReadResult::Record;
}

bool ResultFileReader::has_grid_value() const { return !has_no_grid_value(text_); }

}  // namespace quilmeran::report
