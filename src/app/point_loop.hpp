// The point loop: one result record per point of the point file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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
// Columns 60 to 67, the interpolated value, as they read for a point
// without a grid value.
inline constexpr std::size_t INTERPOLATED_COLUMN = 59;
inline constexpr std::string_view MISSING_FIELD = "-999.990";

// The records whose interpolated value prints as -999.990, the mark of a
// point without a grid value, although they hold a value (a node of
// -999.9899, say). They are rare, so their numbers are kept, as runs of
// consecutive records: the statistics tell them from the points that have
// no grid value without any memory per point.
class MissingLookalikes {
 public:
  // Records in increasing order, counted from 1.
  void add(std::int32_t record);
  bool contains(std::int32_t record) const;

 private:
  struct Run {
    std::int32_t first;
    std::int32_t last;
  };
  std::vector<Run> runs_;
};

// True when a value with a grid value behind it prints as -999.990 in the
// interpolated value's field.
bool prints_as_missing(double interpolated);

// Reads unit 21 point by point up to its end or its first unreadable point,
// writes one record per point to unit 22, notes the records that only look
// as if they had no grid value, and returns the number of points. The
// progress line is updated whenever it is due; the caller removes it.
std::int32_t process_points(const Grid& grid, MissingLookalikes& lookalikes,
                            ProgressLine& progress);

}  // namespace quilmeran
