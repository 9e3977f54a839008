// The lines of a block of point text, sampled: each line as read, its
// separator and the model's value there (or the no-value text), comments
// and blank lines copied, in one text for the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grid/interpolation.hpp"

namespace quilmeran::gridconv {

// How the lines are read and their values written.
struct LineRules {
  int lon_column = 0;  // from 0
  int lat_column = 1;
  bool crlf = false;   // keep a CR LF line end; else every line ends in LF
  int decimals = -1;   // fixed decimals; -1: the shortest text that reads back the same
  std::string no_value = "NaN";
};

// A line whose columns are not numbers: its line in the block (from 0) and
// its text as a report shows it.
struct BadLine {
  std::int64_t line = 0;
  std::string text;
};

struct SampledBlock {
  std::string out;
  std::int64_t lines = 0;
  // The block's first line that is neither blank nor a comment, when there
  // is one and its columns are not numbers: a header when no such line came
  // before it in its file, else a bad line. Its text in `out` ends with its
  // separator, and what follows it goes at `first_insert`.
  bool has_content = false;
  bool first_not_numbers = false;
  std::size_t first_insert = 0;
  BadLine first;
  // The other bad lines: the first REPORTED_LINES_SHOWN, and their count.
  std::vector<BadLine> bad;
  std::int64_t bad_count = 0;
};

// Samples the lines of text[0, size): lines end at LF, and a last piece
// without one is a line too. The bytes up to `readable` (at or after the
// text's end) may be read by the number parser's quick way.
void sample_lines(const char* text, std::size_t size, const char* readable,
                  const LineRules& rules, const GridSampler& sampler, SampledBlock& block);

// Appends the text of a value: the no-value text for NaN.
void append_value(std::string& out, double value, const LineRules& rules);

// The line's own separator: the first blank, tab or comma after its leading
// blanks and tabs; a tab when it holds none.
char line_separator(std::string_view line);

// Finds the two columns of a line (fields split by runs of blanks and tabs,
// or by a comma with any blanks and tabs around it) and reads them as
// numbers; false when either is missing or not a number. Stores the
// line's separator, as line_separator finds it, on the way.
bool read_columns(std::string_view line, const char* readable, const LineRules& rules,
                  double& lon, double& lat, char& separator);

}  // namespace quilmeran::gridconv
