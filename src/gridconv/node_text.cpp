#include "gridconv/node_text.hpp"

#include <cassert>
#include <charconv>
#include <cmath>

#include "grid/interpolate.hpp"

namespace quilmeran::gridconv {

namespace {

// Room for any finite double in fixed notation with MAX_DECIMALS decimals:
// 309 integer digits, a sign, a point and the decimals.
constexpr std::size_t VALUE_CHARS = 309 + 2 + MAX_DECIMALS;

}  // namespace

void append_node_value(std::string& out, double v, const ValueStyle& style) {
  assert(std::isfinite(v));
  char text[VALUE_CHARS];
  std::to_chars_result r;
  if (style.decimals >= 0)
    r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, style.decimals);
  else if (style.single_precision)
    r = std::to_chars(text, text + sizeof text, static_cast<float>(v));
  else
    r = std::to_chars(text, text + sizeof text, v);
  assert(r.ec == std::errc());
  out.append(text, r.ptr);
}

bool reads_as_missing(std::string_view text) {
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && v == MISSING_VALUE;
}

std::string shortest_text(double v) {
  char text[32];  // the longest shortest form of a double has 24 characters
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

}  // namespace quilmeran::gridconv
