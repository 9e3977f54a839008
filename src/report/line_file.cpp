/*
 * Reads a text file of lines into Polylines. read_lines gathers the whole file block by block,
 * watching the length of the unfinished line, and hands the text to parse_lines, which splits it
 * and has take_number read the two columns. Bad input leaves as a CommandFailure, so no partly
 * filled result is returned.
 */
#include "report/line_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "numbers/char_classes.hpp"
#include "report/line_limit.hpp"
#include "report/markup.hpp"
#include "runtime/command_failure.hpp"

namespace quilmeran::report {

namespace {

// Columns are apart by blanks, tabs or commas, as the usual tools write them.
bool is_separator(char c) { return is_blank_or_tab(c) || c == ','; }

// One number at `at`, which then stands after it and its separators; false
// unless a finite number stands there, followed by a separator or the end.
bool take_number(std::string_view line, std::size_t& at, double& value) {
  const char* first = line.data() + at;
  const char* last = line.data() + line.size();
  // from_chars takes no plus sign.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  // "+5" reads as 5, while "+-5" keeps its plus and is refused.
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars accepts inf and nan, hence the test for a finite value; the last test refuses
  // 12abc, where reading stops at the a.
  if (error != std::errc() || !std::isfinite(value) || (end != last && !is_separator(*end)))
    return false;
  at = static_cast<std::size_t>(end - line.data());
  while (at < line.size() && is_separator(line[at])) ++at;
  return true;
}

}  // namespace

Polylines parse_lines(std::string_view text, const std::string& name) {
  Polylines lines;
  // starts gets an entry at a segment's first vertex, not at its header, so headers in a row leave
  // no empty segment and vertices before the first header form one.
  bool segment_open = false;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t at = 0;
    while (at < line.size() && is_blank_or_tab(line[at])) ++at;
    if (at == line.size() || line[at] == '#') continue;
    if (line[at] == '>') {
      segment_open = false;
      continue;
    }
    double lon = 0.0, lat = 0.0;
    const auto fail = [&](const char* what) {
      throw CommandFailure(name + ", line " + std::to_string(number) + ": " + what + ": '" +
                           printable(line.substr(0, 80)) + (line.size() > 80 ? "...'" : "'"));
    };
    if (!take_number(line, at, lon) || !take_number(line, at, lat)) fail("not a longitude and a latitude");
    if (std::fabs(lat) > 90.0) fail("a latitude beyond 90 degrees");
    if (!segment_open) {
      lines.starts.push_back(lines.lon.size());
      segment_open = true;
    }
    lines.lon.push_back(lon);
    lines.lat.push_back(lat);
  }
  return lines;
}

Polylines read_lines(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CommandFailure(path + ": " + std::strerror(errno));
  std::string text;
  char block[1 << 16];
  std::size_t line_start = 0;  // where the last line begun starts
  std::size_t line_ends = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept because close may change errno.
      const int error = errno;
      ::close(fd);
      throw CommandFailure(path + ": " + std::strerror(error));
    }
    if (n == 0) break;
    const std::size_t from = text.size();
    text.append(block, static_cast<std::size_t>(n));
    // The search begins at the new bytes, but line_start and line_ends carry over, so a line
    // spread over blocks is measured whole.
    for (std::size_t at = from; (at = text.find('\n', at)) != std::string::npos; line_start = ++at)
      ++line_ends;
    // Only the tail after the last line end is measured: full blocks of zeros are refused at the
    // second, when 131072 bytes exceed 65536.
    if (text.size() - line_start > MAX_LINE) {
      ::close(fd);
      throw CommandFailure(path + ", line " + std::to_string(line_ends + 1) + ": no line end in " +
                           std::to_string(MAX_LINE) + " characters");
    }
  }
  ::close(fd);
  return parse_lines(text, path);
}

}  // namespace quilmeran::report
