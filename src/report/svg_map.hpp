// The map of the differences, as one SVG element.
#pragma once

#include <string>

#include "report/colour_scale.hpp"
#include "report/grid_outline.hpp"
#include "report/line_file.hpp"
#include "report/summary.hpp"

namespace quilmeran::report {

// Up to this many points the map draws each of them; beyond, it is binned.
inline constexpr std::size_t POINTS_DRAWN_LIMIT = 10000;
// A binned map has at most about this many cells a side.
inline constexpr int CELLS_A_SIDE = 200;

struct MapFigure {
  std::string svg;
  bool binned = false;
  double cell = 0.0;        // the cell size in degrees of a binned map
  std::int64_t cells = 0;   // the cells drawn
};

// The map: the points (or the mean difference of each cell), the points
// without a grid value as black marks, the grid's outline and the user's
// lines when given, axes in degrees and the colour legend.
MapFigure map_figure(const ResultSummary& summary, const ColourScale& scale,
                     const GridOutline* grid, const Polylines* lines);

}  // namespace quilmeran::report
