// Lines the user draws over the map (coastlines, borders): text files of
// segments, each begun by a line starting with '>', then one "lon lat"
// pair a line; '#' begins a comment line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quilmeran::report {

// Every segment's vertices one after another; segment k holds the vertices
// from starts[k] up to starts[k + 1] (or the end). No segment is empty.
struct Polylines {
  std::vector<double> lon, lat;  // degrees
  std::vector<std::size_t> starts;
  std::size_t segments() const { return starts.size(); }
  std::size_t end_of(std::size_t k) const { return k + 1 < starts.size() ? starts[k + 1] : lon.size(); }
};

// Reads the text of a lines file named `name`; a CommandFailure, one line
// naming the file and the line, at the first line that is neither blank,
// a comment, a segment header nor a longitude and a latitude (more columns
// after them are allowed), or whose latitude lies beyond +-90.
Polylines parse_lines(std::string_view text, const std::string& name);

// Reads and parses a lines file; a CommandFailure when it cannot be read or
// a line is bad.
Polylines read_lines(const std::string& path);

}  // namespace quilmeran::report
