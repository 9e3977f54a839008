// The input sizes of the benchmark suite, shared by the generator and the
// driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quilmeran::bench {

struct Size {
  const char* name;
  std::int32_t rows;
  std::int32_t cols;
  double lat1;  // the southern row
  double lon1;  // the western column
  double step;  // the spacing in degrees, both ways
  std::int32_t per_line;  // values on a full line of a row
  std::int64_t points;
};

inline constexpr Size SIZES[] = {
    // A region of 10 by 10 degrees at 0.1 degrees.
    {"small", 100, 100, 47.0, 5.0, 0.1, 10, 10'000},
    // Global at 10 arc-minutes.
    {"medium", 1081, 2161, -90.0, -180.0, 10.0 / 60.0, 8, 1'000'000},
    // Global at 5 arc-minutes.
    {"large", 2161, 4321, -90.0, -180.0, 5.0 / 60.0, 10, 5'000'000},
};

inline const Size* find_size(std::string_view name) {
  for (const Size& size : SIZES)
    if (name == size.name) return &size;
  return nullptr;
}

inline std::string grid_file(const Size& size) { return std::string("grid-") + size.name + ".txt"; }
inline std::string points_file(const Size& size) {
  return std::string("points-") + size.name + ".txt";
}

}  // namespace quilmeran::bench
