/*
 * Places map ticks at round angles and writes their labels, working in whole seconds of arc.
 * degree_ticks picks a step from the ascending table and stores its multiples within the range.
 * degree_label folds a longitude into one turn, then shares the text building in dms with
 * angle_text.
 */
#include "report/graticule.hpp"

#include <cmath>

namespace quilmeran::report {

namespace {

constexpr std::int64_t MINUTE = 60, DEGREE = SECONDS_A_DEGREE;
constexpr std::int64_t ROUND_ANGLES[] = {
    1,           2,           5,           10,          15,          30,
    MINUTE,      2 * MINUTE,  5 * MINUTE,  10 * MINUTE, 15 * MINUTE, 30 * MINUTE,
    DEGREE,      2 * DEGREE,  5 * DEGREE,  10 * DEGREE, 15 * DEGREE, 30 * DEGREE,
    45 * DEGREE, 60 * DEGREE, 90 * DEGREE};
constexpr std::int64_t FULL_TURN = 360 * DEGREE;

}  // namespace

std::span<const std::int64_t> round_angles() { return ROUND_ANGLES; }

DegreeTicks degree_ticks(double low, double high, int count) {
  DegreeTicks t;
  // The negated test also catches NaN bounds. The caller then gets step 0 and no values.
  if (!(high > low) || !std::isfinite(high - low) || count < 1) return t;
  const double wanted = (high - low) * DEGREE / count;
  t.step = ROUND_ANGLES[std::size(ROUND_ANGLES) - 1];
  // The table ascends, so the first step wide enough is the smallest: 10 degrees with a count of 5
  // want 7200 seconds, which picks 2 degrees. The factor just below one keeps a rounding error
  // from skipping such an exact match.
  for (std::int64_t step : ROUND_ANGLES)
    if (static_cast<double>(step) >= wanted * (1.0 - 1e-9)) {
      t.step = step;
      break;
    }
  const double step = static_cast<double>(t.step);
  // A hair of slack, so that a frame on a tick keeps it.
  const auto first = static_cast<std::int64_t>(std::ceil(low * DEGREE / step - 1e-9));
  const auto last = static_cast<std::int64_t>(std::floor(high * DEGREE / step + 1e-9));
  for (std::int64_t k = first; k <= last; ++k) t.values.push_back(k * t.step);
  return t;
}

namespace {

// Degrees, minutes and seconds, the parts that are zero left out unless a
// later one follows; the degrees always where `degrees` is set.
std::string dms(std::int64_t size, bool degrees) {
  std::string s;
  if (degrees || size >= DEGREE || size == 0) s = std::to_string(size / DEGREE) + "\u00b0";
  const std::int64_t minutes = size % DEGREE / MINUTE, rest = size % MINUTE;
  auto two_digits = [&s](std::int64_t v) {
    if (v < 10 && !s.empty()) s += '0';
    s += std::to_string(v);
  };
  // Zero minutes are kept between degrees and seconds: 3605 gives 1°00′05″, while 900 without
  // forced degrees gives 15′.
  if (minutes != 0 || (rest != 0 && !s.empty())) {
    two_digits(minutes);
    s += "\u2032";
  }
  if (rest != 0) {
    two_digits(rest);
    s += "\u2033";
  }
  return s;
}

}  // namespace

std::string angle_text(std::int64_t seconds) { return dms(seconds < 0 ? -seconds : seconds, false); }

std::string degree_label(std::int64_t seconds, Axis axis) {
  if (axis == Axis::Longitude) {
    // Into (-180°, 180°].
    seconds %= FULL_TURN;
    // The remainder keeps its sign, so one turn either way is enough: 190° becomes 170°W, and
    // -180° becomes 180°.
    if (seconds > FULL_TURN / 2) seconds -= FULL_TURN;
    if (seconds <= -FULL_TURN / 2) seconds += FULL_TURN;
  }
  const std::int64_t size = seconds < 0 ? -seconds : seconds;
  std::string s = dms(size, true);
  const bool half_turn = axis == Axis::Longitude && size == FULL_TURN / 2;
  if (seconds != 0 && !half_turn)
    s += axis == Axis::Latitude ? (seconds > 0 ? "N" : "S") : (seconds > 0 ? "E" : "W");
  return s;
}

}  // namespace quilmeran::report
