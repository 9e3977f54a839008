// The methods by name, and the sampler over a whole grid. The positions
// x and y are each one subtraction and one division, as the stencils
// expect them; the bilinear value of a classic cell is the classic's own.
#include "grid/interpolation.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "grid/stencils.hpp"

namespace quilmeran {

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// How far from a whole turn, in degrees, a grid's columns may reach and
// still go round the earth: a decimal spacing such as 0.1 is no binary
// fraction, so ncol * dlon misses 360 by a rounding.
constexpr double TURN_TOLERANCE = 1e-9;

constexpr struct {
  std::string_view name;
  Interpolation method;
} METHODS[] = {
    {"nearest", Interpolation::nearest},
    {"bilinear", Interpolation::bilinear},
    {"biquadratic", Interpolation::biquadratic},
    {"bicubic", Interpolation::bicubic},
};

bool near_turn(double span) { return std::fabs(span - 360.0) <= TURN_TOLERANCE; }

// The meridians of a grid that goes round the earth, 0 for any other.
std::int32_t distinct_meridians(const GridHeader& grid) {
  if (grid.empty() || !(grid.dlon > 0.0)) return 0;
  if (near_turn(static_cast<double>(grid.ncol) * grid.dlon)) return grid.ncol;
  if (grid.ncol > 1 && near_turn(static_cast<double>(grid.ncol - 1) * grid.dlon))
    return grid.ncol - 1;
  return 0;
}

}  // namespace

bool parse_interpolation(std::string_view text, Interpolation& out) {
  for (const auto& m : METHODS)
    if (text == m.name) {
      out = m.method;
      return true;
    }
  return false;
}

bool parse_missing_nodes(std::string_view text, MissingNodes& out) {
  if (text == "none") {
    out = MissingNodes::none;
    return true;
  }
  if (text == "renormalise") {
    out = MissingNodes::renormalise;
    return true;
  }
  return false;
}

std::string_view interpolation_name(Interpolation method) {
  for (const auto& m : METHODS)
    if (m.method == method) return m.name;
  return {};
}

bool interpolation_supported(const InterpolationSettings& settings) {
  return settings.missing_nodes == MissingNodes::none ||
         settings.method == Interpolation::bilinear;
}

bool covers_all_longitudes(const GridHeader& grid) { return distinct_meridians(grid) != 0; }

GridSampler::GridSampler(const Grid& grid, InterpolationSettings settings)
    : grid_(grid), settings_(settings), lookup_(grid), distinct_columns_(distinct_meridians(grid)) {
  if (!interpolation_supported(settings))
    throw std::invalid_argument("missing nodes are renormalised with bilinear interpolation only");
  const double last = grid.empty() ? grid.lon1 : grid.node_lon(grid.ncol);
  west_ = std::fmin(grid.lon1, last);
  east_ = std::fmax(grid.lon1, last);
}

double GridSampler::sample(double lat, double lon) const {
  if (grid_.empty() || !(lat >= -90.0 && lat <= 90.0)) return NOT_A_NUMBER;
  if (lon < west_ || lon > east_) lon = wrap_longitude(lon, west_);
  const double x = (lon - grid_.lon1) / grid_.dlon;
  const double y = (lat - grid_.lat1) / grid_.dlat;
  // Round the earth, the cells across the seam follow the last column.
  const double last_x = periodic() ? distinct_columns_ : grid_.ncol - 1;
  if (!(x >= 0.0 && x <= last_x && y >= 0.0 && y <= grid_.nrow - 1)) return NOT_A_NUMBER;
  double value = NOT_A_NUMBER;
  if (settings_.method == Interpolation::bilinear) {
    // The classic cell wherever its corners lie in the grid, bit for bit; a
    // corner outside the grid is -999.99, so only then are the bounds looked at.
    CellBounds bounds;
    const CellCorners corners = lookup_.find_cell_corners(lat, lon, bounds);
    if (!has_missing_corner(corners) || cell_corners_inside(grid_, bounds))
      return bilinear_value(lat, lon, bounds, corners, settings_.missing_nodes, value)
                 ? value
                 : NOT_A_NUMBER;
  }
  return value_at(lat, lon, x, y, value) ? value : NOT_A_NUMBER;
}

bool GridSampler::value_in_cell(double lat, double lon, const CellBounds& bounds,
                                const CellCorners& corners, double& value) const {
  // A corner outside the grid is -999.99: only then are the bounds looked at.
  if (has_missing_corner(corners) && !cell_corners_inside(grid_, bounds)) return false;
  if (settings_.method == Interpolation::bilinear)
    return bilinear_value(lat, lon, bounds, corners, settings_.missing_nodes, value);
  const double x = (lon - grid_.lon1) / grid_.dlon;
  const double y = (lat - grid_.lat1) / grid_.dlat;
  return value_at(lat, lon, x, y, value);
}

bool GridSampler::value_at(double lat, double lon, double x, double y, double& value) const {
  const GridNodes nodes(grid_, distinct_columns_);
  switch (settings_.method) {
    case Interpolation::nearest: return nearest_value(nodes, x, y, value);
    case Interpolation::bilinear:
      return bilinear_in_own_cell(nodes, lat, lon, x, y, settings_.missing_nodes, value);
    case Interpolation::biquadratic: return biquadratic_value(nodes, x, y, value);
    case Interpolation::bicubic: return bicubic_value(nodes, x, y, value);
  }
  return false;
}

}  // namespace quilmeran
