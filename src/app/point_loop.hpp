// The point loop: one result record per point of the point file.
#pragma once

#include <cstdint>

#include "app/progress.hpp"
#include "grid/grid.hpp"
#include "textio/edit_format.hpp"

namespace quilmeran {

inline constexpr std::int32_t POINT_UNIT = 21;
inline constexpr std::int32_t RESULT_UNIT = 22;

// One point of the point file.
struct PointRecord {
  std::int32_t id = 0;
  double lat = 0.0;
  double lon = 0.0;
  double height = 0.0;  // carried through to the result only
  double observed = 0.0;
};

// One record of the result file.
struct ResultRecord {
  std::int32_t id = 0;
  double lat = 0.0;
  double lon = 0.0;
  double height = 0.0;
  double difference = 0.0;  // observed - interpolated
  double observed = 0.0;
  double interpolated = 0.0;  // MISSING_VALUE without a grid value
};

// I6, 2F13.8, F11.5, 3F8.3: 67 characters. The difference is columns 44 to
// 51 and the interpolated value columns 60 to 67.
inline constexpr EditItem RESULT_RECORD[] = {integer_field(6), fixed_field(13, 8, 2),
                                             fixed_field(11, 5), fixed_field(8, 3, 3)};

// Reads unit 21 point by point up to its end or its first unreadable point,
// writes one record per point to unit 22, and returns the number of points.
// The progress line is updated whenever it is due; the caller removes it.
std::int32_t process_points(const Grid& grid, ProgressLine& progress);

}  // namespace quilmeran
