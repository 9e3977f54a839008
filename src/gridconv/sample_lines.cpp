#include "gridconv/sample_lines.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "app/shown_line.hpp"
#include "numbers/char_classes.hpp"
#include "numbers/numeric_text.hpp"

namespace quilmeran::gridconv {

namespace {

// Room for any finite double with 17 decimals in fixed notation.
constexpr std::size_t VALUE_CHARS = 309 + 2 + 17 + 8;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_blank_or_tab(*p)) ++p;
  return p;
}

// Reads numeric text as the program's readers do: the quick way, else the
// general conversion; the whole field must be the number.
bool read_number(const char* first, const char* last, const char* readable, double& value) {
  if (first == last) return false;
  ParseResult r = parse_plain_real_in_text(first, last, readable, value);
  if (r.status == ParseStatus::NotPlain) r = parse_real(first, last, value);
  return r.status == ParseStatus::Ok && r.ptr == last;
}

enum class LineKind { Blank, Comment, Content };

LineKind kind_of(std::string_view line) {
  const char* p = skip_blanks(line.data(), line.data() + line.size());
  if (p == line.data() + line.size()) return LineKind::Blank;
  return *p == '#' ? LineKind::Comment : LineKind::Content;
}

}  // namespace

char line_separator(std::string_view line) {
  const char* end = line.data() + line.size();
  for (const char* p = skip_blanks(line.data(), end); p < end; ++p)
    if (is_separator(*p)) return *p;
  return '\t';
}

bool read_columns(std::string_view line, const char* readable, const LineRules& rules,
                  double& lon, double& lat) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const int last_column = std::max(rules.lon_column, rules.lat_column);
  p = skip_blanks(p, end);
  bool have_lon = false;
  bool have_lat = false;
  for (int column = 0; column <= last_column; ++column) {
    const char* field = p;
    while (p < end && !is_separator(*p)) ++p;
    if (column == rules.lon_column) have_lon = read_number(field, p, readable, lon);
    if (column == rules.lat_column) have_lat = read_number(field, p, readable, lat);
    if (column == last_column) break;
    // One separator: blanks and tabs, a comma with any around it.
    const char* after = skip_blanks(p, end);
    if (after < end && *after == ',') after = skip_blanks(after + 1, end);
    else if (after == end) return false;  // trailing blanks end the fields
    p = after;
  }
  return have_lon && have_lat;
}

void append_value(std::string& out, double value, const LineRules& rules) {
  if (std::isnan(value)) {
    out += rules.no_value;
    return;
  }
  char text[VALUE_CHARS];
  const std::to_chars_result r =
      rules.decimals >= 0
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, rules.decimals)
          : std::to_chars(text, text + sizeof text, value);
  out.append(text, r.ptr);
}

NodeHint::NodeHint(const Grid& grid)
    : values_(grid.values.get()), lat1_(grid.lat1), lon1_(grid.lon1), dlat_(grid.dlat),
      dlon_(grid.dlon), nrow_(grid.nrow), ncol_(grid.ncol) {}

void NodeHint::prefetch(double lat, double lon) const {
  if (values_ == nullptr) return;
  double x = (lon - lon1_) / dlon_;
  if (!(x >= 0.0 && x < ncol_)) x = (wrap_longitude(lon, lon1_) - lon1_) / dlon_;
  const double y = (lat - lat1_) / dlat_;
  if (!(x >= 0.0 && x < ncol_ && y >= 0.0 && y < nrow_)) return;
  const std::int64_t row = nrow_ - 1 - static_cast<std::int64_t>(y);  // from 0 at the north
  const double* south = values_ + row * ncol_ + static_cast<std::int64_t>(x);
  __builtin_prefetch(south);
  if (row > 0) __builtin_prefetch(south - ncol_);
}

namespace {

// The lines of a block are taken a group of NodeHint::GROUP at a time:
// first every line's columns read and its nodes asked for, then each sampled.
constexpr std::size_t GROUP_LINES = NodeHint::GROUP;

struct GroupLine {
  std::string_view line;  // without its line end
  bool cr = false;        // it ends in CR LF
  LineKind kind = LineKind::Blank;
  bool numbers = false;
  double lon = 0.0;
  double lat = 0.0;
};

void emit(const GroupLine& g, const LineRules& rules, const GridSampler& sampler,
          SampledBlock& block) {
  block.out.append(g.line);
  if (g.kind == LineKind::Content) {
    block.out += line_separator(g.line);
    if (g.numbers) {
      append_value(block.out, sampler.sample(g.lat, g.lon), rules);
    } else if (!block.has_content) {
      block.first_not_numbers = true;
      block.first_insert = block.out.size();
      block.first = BadLine{block.lines, shown_text(g.line)};
    } else {
      if (block.bad_count < REPORTED_LINES_SHOWN) block.bad.push_back({block.lines, shown_text(g.line)});
      ++block.bad_count;
      block.out += rules.no_value;
    }
    block.has_content = true;
  }
  block.out += g.cr && rules.crlf ? "\r\n" : "\n";
  ++block.lines;
}

}  // namespace

void sample_lines(const char* text, std::size_t size, const char* readable,
                  const LineRules& rules, const GridSampler& sampler, const NodeHint& hint,
                  SampledBlock& block) {
  block.out.clear();
  block.lines = 0;
  block.has_content = false;
  block.first_not_numbers = false;
  block.bad.clear();
  block.bad_count = 0;
  // The output is the input and a value a line: room for both at once.
  block.out.reserve(size + size / 2 + 64);
  const char* p = text;
  const char* const end = text + size;
  GroupLine group[GROUP_LINES];
  while (p < end) {
    std::size_t n = 0;
    for (; n < GROUP_LINES && p < end; ++n) {
      const char* lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* line_end = lf == nullptr ? end : lf;
      GroupLine& g = group[n];
      g.cr = lf != nullptr && line_end > p && line_end[-1] == '\r';
      g.line = std::string_view(p, static_cast<std::size_t>(line_end - p - (g.cr ? 1 : 0)));
      g.kind = kind_of(g.line);
      g.numbers = g.kind == LineKind::Content && read_columns(g.line, readable, rules, g.lon, g.lat);
      if (g.numbers) hint.prefetch(g.lat, g.lon);
      p = line_end + (lf == nullptr ? 0 : 1);
    }
    for (std::size_t k = 0; k < n; ++k) emit(group[k], rules, sampler, block);
  }
}

}  // namespace quilmeran::gridconv
