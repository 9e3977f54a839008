#include "grid/grid_header.hpp"

#include "io/free_format.hpp"

namespace quilmeran {

// The difference, the quotient and the sum are each rounded to double in
// that order before the rounding to an integer; a zero step gives a NaN or
// an infinity, which nearest_int turns into a count that is not positive.
std::int32_t dimension_count(double lo, double hi, double step) {
  const double span = hi - lo;
  const double steps = span / step;
  return nearest_int(steps + 1.0);
}

void GridHeader::count_nodes() {
  nrow = dimension_count(lat1, lat2, dlat);
  ncol = dimension_count(lon1, lon2, dlon);
}

IoStatus try_read_grid_header(FreeFormatReader& reader, GridHeader& header) {
  IoStatus status = reader.try_begin_read();
  for (double* number : {&header.lat1, &header.lat2, &header.lon1, &header.lon2, &header.dlat,
                         &header.dlon})
    if (status == IO_OK) status = reader.try_read_real(*number);
  if (status == IO_OK) status = reader.try_end_read();
  if (status == IO_OK) header.count_nodes();
  return status;
}

}  // namespace quilmeran
