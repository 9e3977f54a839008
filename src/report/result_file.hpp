// Result files read record by record, every field checked.
//
// The records are read through the program's own reader of the record
// layout (app/result_record); this file adds the checks and messages of a
// file handed to the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/result_record.hpp"
#include "io/record_buffer.hpp"

namespace quilmeran::report {

// The fields of a record in their order, for messages and tables.
enum ResultField : int { ID, LAT, LON, HEIGHT, DIFFERENCE, OBSERVED, INTERPOLATED };
static_assert(INTERPOLATED + 1 == RESULT_FIELD_COUNT);

// Reads the records of a result file in order. A record must be exactly as
// long as the program writes it; its fields are converted as the program's
// statistics convert them when they read a record back, so that the same
// bytes give the same values. A file that cannot be opened or read, or a
// record that is not a result record, throws a CommandFailure with one line
// naming the file and, for a bad record, its line number.
class ResultFileReader {
 public:
  ResultFileReader() = default;
  ~ResultFileReader();
  ResultFileReader(const ResultFileReader&) = delete;
  ResultFileReader& operator=(const ResultFileReader&) = delete;

  void open(const std::string& path);
  // The next record, every field converted; false at the end of the file.
  bool next(ResultRecord& record);
  // About how many records the file holds, from its size.
  std::size_t records_expected() const { return records_expected_; }

  // The last record read, without its line end, and its line number.
  std::string_view text() const { return text_; }
  std::int64_t line() const { return line_; }
  // Whether the last record read is one of a point without a grid value,
  // by the rule of the program's statistics.
  bool has_grid_value() const;

 private:
  [[noreturn]] void fail(const std::string& what) const;

  std::string path_;
  int fd_ = -1;
  RecordBuffer buffer_;
  std::string_view text_;
  std::int64_t line_ = 0;
  std::size_t records_expected_ = 0;
};

}  // namespace quilmeran::report
