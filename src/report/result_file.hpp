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

// What ResultFileReader::next found.
enum class ReadResult {
  Record,   // a record, every field converted
  End,      // the end of the file
  Failure,  // a record that is not a result record, or a read error: see failure()
};

// The fields of a record in their order, for messages and tables.
enum ResultField : int { ID, LAT, LON, HEIGHT, DIFFERENCE, OBSERVED, INTERPOLATED };
static_assert(INTERPOLATED + 1 == RESULT_FIELD_COUNT);

// Reads the records of a result file in order. A record must be exactly as
// long as the program writes it; its fields are converted as the program's
// statistics convert them when they read a record back, so that the same
// bytes give the same values.
class ResultFileReader {
 public:
  ResultFileReader() = default;
  ~ResultFileReader();
  ResultFileReader(const ResultFileReader&) = delete;
  ResultFileReader& operator=(const ResultFileReader&) = delete;

  // Opens the file; false, with failure() set, when it cannot be opened.
  bool open(const std::string& path);
  ReadResult next(ResultRecord& record);
  // About how many records the file holds, from its size.
  std::size_t records_expected() const { return records_expected_; }

  // The last record read, without its line end, and its line number.
  std::string_view text() const { return text_; }
  std::int64_t line() const { return line_; }
  // Whether the last record read is one of a point without a grid value,
  // by the rule of the program's statistics.
  bool has_grid_value() const;
  // One line naming the file and, for a bad record, its line number.
  const std::string& failure() const { return failure_; }

 private:
  ReadResult fail(std::string what);

  std::string path_;
  int fd_ = -1;
  RecordBuffer buffer_;
  std::string_view text_;
  std::int64_t line_ = 0;
  std::string failure_;
  std::size_t records_expected_ = 0;
};

}  // namespace quilmeran::report
