// The interpolation methods of a grid, chosen by name, and a sampler that
// gives a loaded grid's value at any point by one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grid/interpolate.hpp"

namespace quilmeran {

enum class Interpolation {
  nearest,      // the node nearest to the point
  bilinear,     // the classic: the four corners of the cell around the point
  biquadratic,  // quadratic through the 3 x 3 nodes around the nearest node
  bicubic,      // cubic convolution over the 4 x 4 nodes around the cell
};

enum class MissingNodes {
  none,         // a node without data in the stencil: no value
  renormalise,  // bilinear only: the present corners, weighed again
};

struct InterpolationSettings {
  Interpolation method = Interpolation::bilinear;
  MissingNodes missing_nodes = MissingNodes::none;
};

// Parses "nearest", "bilinear", "biquadratic" or "bicubic"; false for
// another text, and `out` unchanged.
bool parse_interpolation(std::string_view text, Interpolation& out);
// Parses "none" or "renormalise"; false for another text, and `out` unchanged.
bool parse_missing_nodes(std::string_view text, MissingNodes& out);
// The name that parse_interpolation reads.
std::string_view interpolation_name(Interpolation method);

// Whether the settings can be used: renormalise goes with bilinear only.
bool interpolation_supported(const InterpolationSettings& settings);

// Returns whether a grid's columns go once round the earth: ncol * |dlon| is
// 360, or (ncol - 1) * |dlon| is 360 and the last column repeats the first,
// each within 1e-9 degree.
bool covers_all_longitudes(const GridHeader& grid);

// How many points the many-point call takes to one operation: two on any
// processor, four where it has AVX2. The values are the same either way.
enum class LaneWidth { two, four };
// The widest this processor has.
LaneWidth widest_lanes();

struct SampledCell;

// One loaded grid, set up once (periodic or not, its distinct meridians),
// then one call per point or per many points. Const, and so thread safe:
// any number of threads may sample one sampler at once; the grid must
// outlive it and stay unchanged. Throws std::invalid_argument for settings
// that are not supported.
class GridSampler {
 public:
  GridSampler(const Grid& grid, InterpolationSettings settings);

  // The value at (lat, lon) over the whole grid, NaN where there is none:
  // lon first brought into the grid's range by whole turns with
  // wrap_longitude's rule whenever it lies outside the grid's longitudes;
  // then every point with 0 <= x <= ncol-1 and 0 <= y <= nrow-1 gets a
  // value (the last row and column use the cell before, with weights 0
  // and 1; a periodic grid goes on across its seam), NaN elsewhere, for a
  // latitude beyond +-90, and where the method's stencil holds a node of
  // -999.99. Bilinear equals interpolate_bilinear bit for bit wherever
  // that gives a value.
  double sample(double lat, double lon) const;

  // value[k] = sample(lat[k], lon[k]) for k < n, bit for bit, a group of
  // GROUP points at a time: first every point's nodes asked for from
  // memory, then each sampled; bilinear on a grid whose nodes lie on
  // multiples of its spacings finds four points' cells by one operation.
  static constexpr std::size_t GROUP = 32;
  void sample_points(const double* lat, const double* lon, double* value, std::size_t n) const;
  // The same with lanes of the width given (four taken as two where the
  // processor lacks them).
  void sample_points(const double* lat, const double* lon, double* value, std::size_t n,
                     LaneWidth width) const;

  // The program's rule, from the classic lookup's bounds and corners for
  // the same (lat, lon): a value only where the cell's four corners lie in
  // the grid, and there the method's own, from its own stencil, unless
  // that holds a node of -999.99. Longitudes and latitudes are used as
  // given, in whatever unit the grid has. Returns false for no value.
  bool value_in_cell(double lat, double lon, const CellBounds& bounds,
                     const CellCorners& corners, double& value) const;

  bool periodic() const { return distinct_columns_ != 0; }
  const InterpolationSettings& settings() const { return settings_; }

 private:
  // The method's value at position (x, y) in node spacings, its cell or
  // stencil moved inside the grid (wrapped across the seam when periodic).
  bool value_at(double lat, double lon, double x, double y, double& value) const;
  // A hint only: asks for the nodes around (lat, lon), right for the usual
  // grid, harmless for any.
  void prefetch_nodes(double lat, double lon) const;
  // For bilinear on a grid by multiples: finds the cells of at most GROUP
  // points, several at a time, and asks for their nodes.
  void locate_cells(const double* lat, const double* lon, std::size_t count, SampledCell* cells,
                    LaneWidth width) const;

  const Grid& grid_;
  InterpolationSettings settings_;
  CellLookup lookup_;
  std::int32_t distinct_columns_;  // a periodic grid's meridians, else 0
  double west_;                    // the grid's longitudes, west_ <= east_
  double east_;
};

}  // namespace quilmeran
