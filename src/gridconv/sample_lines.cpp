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
                  double& lon, double& lat, char& separator) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const int last_column = std::max(rules.lon_column, rules.lat_column);
  p = skip_blanks(p, end);
  bool have_lon = false;
  bool have_lat = false;
  separator = '\t';
  for (int column = 0; column <= last_column; ++column) {
    const char* field = p;
    const bool wanted = column == rules.lon_column || column == rules.lat_column;
    double value = 0.0;
    bool have = false;
    // A plain number read where the field starts, ending where it ends: the
    // field's text scanned once.
    if (wanted) {
      const ParseResult r = parse_plain_real_in_text(field, end, readable, value);
      have = r.status == ParseStatus::Ok && r.ptr > field && (r.ptr == end || is_separator(*r.ptr));
      if (have) p = r.ptr;
    }
    if (!have) {
      while (p < end && !is_separator(*p)) ++p;
      if (wanted) have = read_number(field, p, readable, value);
    }
    if (column == 0 && p < end) separator = *p;
    if (column == rules.lon_column) {
      have_lon = have;
      lon = value;
    }
    if (column == rules.lat_column) {
      have_lat = have;
      lat = value;
    }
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

namespace {

// The lines of a block are taken a group at a time: first every line's
// columns read, then the group's points sampled together, then each line
// written. Several of the sampler's groups, so that it asks for the nodes
// of one while it reads another's; small enough to stay in cache.
constexpr std::size_t GROUP_LINES = 8 * GridSampler::GROUP;

struct GroupLine {
  std::string_view line;  // without its line end
  bool cr = false;        // it ends in CR LF
  LineKind kind = LineKind::Blank;
  bool numbers = false;
  char separator = '\t';  // of a line of numbers
};

void emit(const GroupLine& g, double value, const LineRules& rules, SampledBlock& block) {
  block.out.append(g.line);
  if (g.kind == LineKind::Content) {
    block.out += g.numbers ? g.separator : line_separator(g.line);
    if (g.numbers) {
      append_value(block.out, value, rules);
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
                  const LineRules& rules, const GridSampler& sampler, SampledBlock& block) {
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
  // The points of the group's lines of numbers, in order, and their values.
  double lats[GROUP_LINES];
  double lons[GROUP_LINES];
  double values[GROUP_LINES];
  while (p < end) {
    std::size_t n = 0;
    std::size_t points = 0;
    for (; n < GROUP_LINES && p < end; ++n) {
      const char* lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* line_end = lf == nullptr ? end : lf;
      GroupLine& g = group[n];
      g.cr = lf != nullptr && line_end > p && line_end[-1] == '\r';
      g.line = std::string_view(p, static_cast<std::size_t>(line_end - p - (g.cr ? 1 : 0)));
      g.kind = kind_of(g.line);
      g.numbers = g.kind == LineKind::Content &&
                  read_columns(g.line, readable, rules, lons[points], lats[points], g.separator);
      if (g.numbers) ++points;
      p = line_end + (lf == nullptr ? 0 : 1);
    }
    sampler.sample_points(lats, lons, values, points);
    for (std::size_t k = 0, point = 0; k < n; ++k)
      emit(group[k], group[k].numbers ? values[point++] : 0.0, rules, block);
  }
}

}  // namespace quilmeran::gridconv
