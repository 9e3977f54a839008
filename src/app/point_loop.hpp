// The point loop: one result record per point of the point file.
#pragma once

#include <cstdint>

#include "app/result_record.hpp"
#include "grid/grid.hpp"

namespace quilmeran {

inline constexpr std::int32_t POINT_UNIT = 21;

// One point of the point file.
struct PointRecord {
  std::int32_t id = 0;
  double lat = 0.0;
  double lon = 0.0;
  double height = 0.0;  // carried through to the result only
  double observed = 0.0;
};

// Reads unit 21 point by point up to its end or its first unreadable point,
// writes one record per point to unit 22, notes the records that only look
// as if they had no grid value, and returns the number of points.
std::int32_t process_points(const Grid& grid, MissingLookalikes& lookalikes);

}  // namespace quilmeran
