// Ticks of a map in degrees, minutes and seconds of arc, and their labels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quilmeran::report {

// Angles on a map's axes are whole seconds of arc, so that every tick sits
// exactly on its round value and its label never shows a rounding.
inline constexpr std::int64_t SECONDS_A_DEGREE = 3600;

// The round steps of a map's ticks and cells, in seconds of arc, smallest
// first: seconds and minutes for small maps, then whole degrees.
std::span<const std::int64_t> round_angles();

// The multiples of the smallest round step that gives at most about
// `count` ticks within [low, high] (degrees); the largest step where none
// does.
struct DegreeTicks {
  std::int64_t step = 0;             // seconds of arc
  std::vector<std::int64_t> values;  // seconds of arc
};
DegreeTicks degree_ticks(double low, double high, int count);

enum class Axis { Latitude, Longitude };

// A tick's label: "45°N", "30°S", "10°E", "120°W", "0°", "180°", with
// minutes and seconds where they are not zero ("10°30′E"). Longitudes
// beyond +-180 are named as the same meridian within them.
std::string degree_label(std::int64_t seconds, Axis axis);

// The size of an angle as the labels show it, without a hemisphere: "5°",
// "15′" for a quarter of a degree, "1°30′".
std::string angle_text(std::int64_t seconds);

}  // namespace quilmeran::report
