// The line-end rule: a record ends at LF, and one CR directly before the LF
// is not part of it; text after the last LF is one more record.
#pragma once

#include <cstddef>
#include <cstring>

namespace quilmeran {

// Returns the end of the record that begins at `begin` and whose LF stands
// at `lf`: the LF, or the CR right before it.
inline const char* record_end(const char* begin, const char* lf) {
  return lf > begin && lf[-1] == '\r' ? lf - 1 : lf;
}

// One record of a text that holds whole records: its characters without the
// line end, and where the next record begins.
struct RecordSpan {
  const char* begin;
  const char* end;
  const char* next;
};

// The record that begins at p, in a text that ends at `last`. Without an LF
// the rest of the text is the record, a CR at its end kept.
inline RecordSpan record_at(const char* p, const char* last) {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(last - p));
  if (lf == nullptr) return {p, last, last};
  const char* stop = static_cast<const char*>(lf);
  return {p, record_end(p, stop), stop + 1};
}

}  // namespace quilmeran
