// The grid loader over arbitrary grid files, then the cell lookup and the
// interpolation at points taken from the header. A fatal failure becomes an
// exception; after it, and after a load, unit 12 must be closed and the
// counts must be those of the header.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "app/unit_numbers.hpp"
#include "fuzz_support.hpp"
#include "grid/grid.hpp"
#include "grid/interpolate.hpp"

namespace quilmeran::fuzzing {
namespace {

// The count of a dimension by its rule, stated apart from the loader's
// code: s = (hi - lo) / step + 1, the difference, the quotient and the sum
// each rounded to double in that order; then the integer nearest to s,
// halves away from zero, where s + 1/2 (s - 1/2 for a negative s) is first
// rounded to a double, so that 0.49999999999999994 counts as a half. That
// sum is exact in long double's 64 bits wherever it can decide the result
// (|s| >= 2^-12), so converting it rounds once, as a double addition does.
// NaN, the infinities and results beyond the 32-bit range give -2^31.
std::int32_t reference_count(double lo, double hi, double step) {
  const double s = (hi - lo) / step + 1.0;
  if (!std::isfinite(s)) return INT32_MIN;
  const long double half = std::signbit(s) ? -0.5L : 0.5L;
  const auto rounded = static_cast<double>(static_cast<long double>(s) + half);
  const double n = s == 0.0 ? 0.0 : (rounded < 0 ? std::ceil(rounded) : std::floor(rounded));
  if (n < -2147483648.0 || n > 2147483647.0) return INT32_MIN;
  return static_cast<std::int32_t>(n);
}

}  // namespace
}  // namespace quilmeran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quilmeran;
  using namespace quilmeran::fuzzing;
  UnitTable units;
  static MemoryFile file("grid");
  file.assign(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(units.try_open(GRID_UNIT, file.path(), OpenStatus::Old).status ==
             IO_OK);
  Grid grid;
  bool loaded = false;
  try {
    load_grid(grid, units.unit(GRID_UNIT));
    loaded = true;
  } catch (const FatalFailure& failure) {
    FUZZ_CHECK(failure.error() == ERR_END_OF_FILE || failure.error() == ERR_SYNTAX ||
               failure.error() == ERR_INPUT_CONVERSION || failure.error() == ERR_NO_MEMORY ||
               failure.error() == ERR_RECORD_TOO_LONG || failure.error() == ERR_READ);
  }
  // The loader closes nothing: the unit is the caller's.
  FUZZ_CHECK(units.unit(GRID_UNIT).is_connected());
  static_cast<void>(units.unit(GRID_UNIT).try_close());
  if (!loaded) return 0;

  FUZZ_CHECK(grid.nrow == reference_count(grid.lat1, grid.lat2, grid.dlat));
  FUZZ_CHECK(grid.ncol == reference_count(grid.lon1, grid.lon2, grid.dlon));
  const CellLookup lookup(grid);
  // The nodes at the corners, a point inside and points just outside.
  const double lats[] = {grid.lat1, grid.lat2, (grid.lat1 + grid.lat2) / 2, grid.lat1 - grid.dlat,
                         grid.lat2 + grid.dlat / 3};
  const double lons[] = {grid.lon1, grid.lon2, (grid.lon1 + grid.lon2) / 2, grid.lon1 - grid.dlon,
                         grid.lon2 + grid.dlon / 3};
  for (double lat : lats) {
    for (double lon : lons) {
      CellBounds bounds;
      const CellCorners corners = lookup.find_cell_corners(lat, lon, bounds);
      const double value = interpolate_bilinear(lat, lon, bounds, corners);
      // Without a grid there is no value to interpolate.
      if (grid.empty()) FUZZ_CHECK(value == MISSING_VALUE);
    }
  }
  return 0;
}
