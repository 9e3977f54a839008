#include "gridconv/sample_stand_in.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quilmeran {

namespace {

constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double TURN_TOLERANCE = 1e-9;

}  // namespace

bool parse_interpolation(std::string_view text, Interpolation& out) {
  static constexpr struct {
    std::string_view name;
    Interpolation method;
  } NAMES[] = {{"nearest", Interpolation::nearest},
               {"bilinear", Interpolation::bilinear},
               {"biquadratic", Interpolation::biquadratic},
               {"bicubic", Interpolation::bicubic}};
  for (const auto& n : NAMES)
    if (n.name == text) {
      out = n.method;
      return true;
    }
  return false;
}

bool parse_missing_nodes(std::string_view text, MissingNodes& out) {
  if (text == "none") out = MissingNodes::none;
  else if (text == "renormalise") out = MissingNodes::renormalise;
  else return false;
  return true;
}

GridSampler::GridSampler(const Grid& grid, InterpolationSettings settings)
    : grid_(grid), lookup_(grid) {
  if (settings.method != Interpolation::bilinear || settings.missing_nodes != MissingNodes::none)
    throw std::invalid_argument("only bilinear interpolation without renormalisation is built in");
  if (grid.empty()) return;
  east_ = grid.node_lon(grid.ncol);
  seam_ = std::fabs(grid.ncol * grid.dlon - 360.0) <= TURN_TOLERANCE;
  periodic_ = seam_ || std::fabs((grid.ncol - 1) * grid.dlon - 360.0) <= TURN_TOLERANCE;
}

double GridSampler::sample(double lat, double lon) const {
  if (!(lat >= -90.0 && lat <= 90.0) || !std::isfinite(lon) || grid_.empty()) return NO_VALUE;
  if (lon < grid_.lon1 || lon > east_) lon = wrap_longitude(lon, grid_.lon1);
  CellBounds bounds;
  const CellCorners corners = lookup_.find_cell_corners(lat, lon, bounds);
  if (!has_missing_corner(corners)) return interpolate_bilinear(lat, lon, bounds, corners);
  return edge_value(lat, lon);
}

// The points the classic lookup leaves without a cell: on the last row or
// column, across the seam; a cell with a missing node stays without value.
double GridSampler::edge_value(double lat, double lon) const {
  const Grid& g = grid_;
  const double x = (lon - g.lon1) / g.dlon;
  const double y = (lat - g.lat1) / g.dlat;
  if (g.nrow < 2 || g.ncol < 2 || !(y >= 0.0 && y <= g.nrow - 1.0)) return NO_VALUE;
  if (!(x >= 0.0 && (x <= g.ncol - 1.0 || (seam_ && x < g.ncol)))) return NO_VALUE;
  double k = std::floor(y);
  if (k >= g.nrow - 1.0) k = g.nrow - 2.0;
  double j = std::floor(x);
  if (!seam_ && j >= g.ncol - 1.0) j = g.ncol - 2.0;
  const auto row = static_cast<std::int32_t>(g.nrow - static_cast<std::int32_t>(k));  // southern
  const auto west = static_cast<std::int32_t>(j) + 1;
  const std::int32_t east = west == g.ncol ? 1 : west + 1;
  const CellBounds bounds{node_position(g.lat1, k, g.dlat), node_position(g.lat1, k + 1.0, g.dlat),
                          node_position(g.lon1, j, g.dlon), node_position(g.lon1, j + 1.0, g.dlon)};
  const CellCorners corners{g.value(row - 1, west), g.value(row, west), g.value(row - 1, east),
                            g.value(row, east)};
  if (has_missing_corner(corners)) return NO_VALUE;
  return interpolate_bilinear(lat, lon, bounds, corners);
}

}  // namespace quilmeran
