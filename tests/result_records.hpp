// Result records for the report's tests, as the point loop writes them.
#pragma once

#include <cstdint>
#include <string>

#include "app/result_record.hpp"
#include "io/edit_format.hpp"

namespace quilmeran::testing {

// The interpolated value of a point without a grid value.
inline constexpr double NO_VALUE = -999.99;

// One record, with its line end; a point without a grid value keeps an
// observed value of 40.
inline std::string record(std::int32_t id, double lat, double lon, double difference,
                          double interpolated = 40.0) {
  const double observed = interpolated == NO_VALUE ? 40.0 : interpolated + difference;
  return format_record(RESULT_RECORD, {id, lat, lon, 100.0, difference, observed, interpolated}) +
         "\r\n";
}

}  // namespace quilmeran::testing
