// The map of the differences, as one SVG element.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/colour_scale.hpp"
#include "report/grid_outline.hpp"
#include "report/line_file.hpp"
#include "report/summary.hpp"

namespace quilmeran::report {

// The extent a map shows, in degrees.
struct MapExtent {
  double lat_low = 0.0, lat_high = 0.0, lon_low = 0.0, lon_high = 0.0;
};

// The map is binned when more than this share of its points would share
// the place of their mark (a square of the mark's size) with another point.
inline constexpr double SHARED_MARKS_LIMIT = 0.10;
// The cells of a binned map hold at least this many points on average...
inline constexpr double POINTS_A_CELL = 4.0;
// ...and are at most about this many a side, so that the page stays small.
inline constexpr int CELLS_A_SIDE = 200;
// Points without a grid value are crosses of this size in pixels, however
// many points there are and whatever the cells' size.
inline constexpr double CROSS_PIXELS = 7.0;

// Whether a map is binned, and why.
struct Binning {
  bool binned = false;
  double mark_pixels = 0.0;  // the size of a point's mark
  double shared = 0.0;       // the share of the points whose mark's place another point takes too
  std::int64_t cell = 0;     // the cells' size in seconds of arc, when binned
  std::int64_t cells = 0;    // the cells holding points, when binned
  std::int64_t cross_cell = 0;  // the size of a cell of crosses, when binned
};

// The decision for these points on a map of this extent: bin when marks
// would overlap, with the smallest round cell (round_angles()) that gives
// at most about CELLS_A_SIDE cells a side and holds at least POINTS_A_CELL
// points per cell that holds any; without such a cell, every point is
// drawn. Points without a grid value are binned into cells of their own,
// as small as the colours' and at least a cross wide, so that crosses
// never overlap and never take more of the page than the plot has room for.
Binning binning_for(const std::vector<MapPoint>& points, const MapExtent& extent);

// What a map shows besides its points' colours. The defaults are those of
// the map of the differences.
struct MapContent {
  std::string_view quantity = "difference";  // the legend's title, before " (m)"
  std::string_view label = "map of the differences";
  std::string_view id = "plot";  // the clip path's id, one for each map of a page
  // Points marked by an upright cross, drawn over everything; named so in the legend.
  const std::vector<MapPoint>* marked = nullptr;
  std::string marked_name;
  // The binning of a map of the same places, which it shares: the
  // decision depends on the places alone.
  const Binning* binning = nullptr;
};

struct MapFigure {
  std::string svg;
  Binning binning;
  std::int64_t moved_onto_grid = 0;  // points drawn whole turns from their longitude
};

// The map: the points (or the mean difference of each cell), the points
// without a grid value as black marks, the grid's outline and the user's
// lines when given, axes in degrees and the colour legend. With a grid, a
// point whose longitude lies outside the grid's is drawn at its longitude
// moved by whole turns (360 degrees) into the grid's, where one does.
MapFigure map_figure(const std::vector<MapPoint>& points, const ColourScale& scale,
                     const GridOutline* grid, const Polylines* lines, const MapContent& content = {});

}  // namespace quilmeran::report
