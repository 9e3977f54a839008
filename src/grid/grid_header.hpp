// The header of a regular latitude/longitude grid: its six numbers, its
// counts of rows and columns, and where its nodes lie.
#pragma once

#include <cstdint>

#include "io/io_status.hpp"

namespace quilmeran {

class FreeFormatReader;

// first + offset * step: the product and the sum each rounded, never a sum
// of steps, so that every node lies where the header puts it.
inline double node_position(double first, double offset, double step) { return first + offset * step; }

// Row 1 is the first row of the file (the northernmost for a positive dlat),
// column 1 the first value of every row (the westernmost for a positive dlon).
struct GridHeader {
  double lat1 = 0.0;  // latitude of row nrow, the last row of the file
  double lat2 = 0.0;  // nominal latitude of row 1; only used for nrow
  double lon1 = 0.0;  // longitude of column 1
  double lon2 = 0.0;  // nominal longitude of column ncol; only used for ncol
  double dlat = 0.0;
  double dlon = 0.0;
  std::int32_t nrow = 0;  // may be 0 or negative: no rows
  std::int32_t ncol = 0;  // may be 0 or negative: no columns

  bool empty() const { return nrow <= 0 || ncol <= 0; }

  // Latitude of row i: lat1 + (nrow - i) * dlat. Row nrow is lat1 + 0 * dlat,
  // which is not lat1 itself for a lat1 of -0 or a dlat that is not finite:
  // code that means lat1 uses lat1.
  double node_lat(std::int64_t i) const {
    return node_position(lat1, static_cast<double>(std::int64_t{nrow} - i), dlat);
  }
  // Longitude of column j: lon1 + (j - 1) * dlon.
  double node_lon(std::int64_t j) const {
    return node_position(lon1, static_cast<double>(j - 1), dlon);
  }
  // nrow and ncol from the six numbers.
  void count_nodes();
};

// Rounds x to a 32-bit integer with halves away from zero, by adding or
// subtracting 0.5 in double precision and truncating. NaN, infinities and
// results outside the 32-bit range give -2147483648.
// Inline: the cell lookup calls it for every point.
inline std::int32_t nearest_int(double x) {
  if (!(x == x)) return INT32_MIN;
  const double s = x > 0 ? x + 0.5 : (x < 0 ? x - 0.5 : 0.0);
  if (!(s > -2147483649.0 && s < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(s);
}

// The count of one dimension as a grid header gives it: (hi - lo) / step + 1,
// rounded with nearest_int.
std::int32_t dimension_count(double lo, double hi, double step);

// Reads the six numbers as one free-format statement, stopping at the first
// failure, which comes back, and counts the nodes when all six were read.
[[nodiscard]] IoStatus try_read_grid_header(FreeFormatReader& reader, GridHeader& header);

}  // namespace quilmeran
