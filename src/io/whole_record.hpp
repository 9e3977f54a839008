// A record read as exactly so many numbers, one statement to a record and
// nothing else on it: the reading of points that takes no chances.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quilmeran {

enum class WholeRecord {
  Values,  // exactly the values wanted, filled in
  Empty,   // nothing but blanks and tabs, or a comment: first '#'
  Other,   // anything else; the values are then left unspecified
};

// Reads `record` as exactly values.size() numbers, the first `integer_items`
// of them 32-bit integer items, each numeric text that the free-format
// reader converts for its item (and to the value it gives), separated by
// blanks, tabs or single commas, with nothing after the last but blanks and
// tabs: no null value, repeat count, slash, truth value or other text.
WholeRecord read_whole_record(std::string_view record, std::span<double> values,
                              std::size_t integer_items);

}  // namespace quilmeran
