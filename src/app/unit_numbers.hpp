// The numbers of the run's units: the classic program's own numbering, which
// its messages name ("unit 12"). Only the code that opens a unit uses them.
#pragma once

#include <cstdint>

namespace quilmeran {

inline constexpr std::int32_t GRID_UNIT = 12;
inline constexpr std::int32_t POINT_UNIT = 21;
inline constexpr std::int32_t RESULT_UNIT = 22;

}  // namespace quilmeran
