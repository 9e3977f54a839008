// Grid rows of plain numbers, read on every core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/unit.hpp"

namespace quilmeran {

// Where the rows read so far end: the next value is that of row `row`
// (counted from 0) at column `column` (from 0).
struct RowCursor {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
};

// Reads grid rows from the unit's next record on, one statement of `cols`
// values per row as the free-format reader takes them, into `values` (row
// after row), for as long as the records hold only plain numeric text
// separated by blanks and tabs. It leaves the unit at the first record it
// did not read and returns where the free-format reader goes on: with the
// rest of row `row` from `column` as a statement of its own, which reads the
// same as the rest of the statement that began the row (the row never ends
// between records in a way a statement could tell), then row after row.
//
// Any other record, a conversion failure, the end of the input, a record
// longer than a chunk, a small input, an input that is not a disk file and
// a machine of one or two cores are left to the free-format reader, which
// gives the same values and the same failures; so does a read refused by
// the system, which that reader meets again. Memory: one chunk of text and
// a byte of counts for each byte of it.
RowCursor load_plain_rows(Unit& u, double* values, std::uint64_t rows, std::uint64_t cols);

namespace detail {

// How load_plain_rows divides its work; tests make the chunks small and
// the threads many, so that every boundary is crossed on any machine.
struct PlainRowSettings {
  unsigned threads = 0;  // 0: one per core, none on one or two cores
  std::size_t chunk_bytes = std::size_t{16} << 20;  // text parsed at a time by all threads
  std::size_t min_bytes = std::size_t{1} << 20;    // less waiting input: not worth a thread
};
PlainRowSettings& plain_row_settings();

}  // namespace detail

}  // namespace quilmeran
