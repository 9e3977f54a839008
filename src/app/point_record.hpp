// A point of the point file, and how the points are read: what the point
// loop, its batches and the dialogue share.
#pragma once

#include <cstdint>
#include <string>

#include "grid/interpolation.hpp"

namespace quilmeran {

// One point of the point file.
struct PointRecord {
  std::int32_t id = 0;
  double lat = 0.0;
  double lon = 0.0;
  double height = 0.0;  // carried through to the result only
  double observed = 0.0;
};

// How the points are read.
struct PointReading {
  // One point to a line: blank lines and comments (first '#') are passed
  // over, every other line that is not exactly five numbers is skipped and
  // reported, and the points after it are read all the same.
  bool strict = false;
  // Longitudes looked up modulo 360 from the grid's western longitude on;
  // the records show them as given.
  bool wrap_longitudes = false;
  // The method that gives each point its value, and only where the point's
  // cell has its four corners in the grid; the default is the classic
  // bilinear. Renormalise goes with bilinear only.
  InterpolationSettings interpolation;
  // The point file as the user named it, for the reports of skipped lines.
  std::string file_name;
};

}  // namespace quilmeran
