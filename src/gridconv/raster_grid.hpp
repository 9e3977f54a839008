// A raster that GDAL reads, seen as a regular latitude/longitude grid.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "grid/grid.hpp"
#include "gridconv/gdal_setup.hpp"

class GDALRasterBand;

namespace quilmeran::gridconv {

// One block of rows, north to south, each of the grid's ncol values from
// west to east; missing[k] is 1 where values[k] is not data (GDAL's nodata
// value, a masked pixel or a NaN).
struct RowBlock {
  std::int64_t first_row = 0;  // counted from 0 at the northern row
  std::int64_t rows = 0;
  std::span<const double> values;
  std::span<const std::uint8_t> missing;
};

class RasterGrid {
 public:
  // Opens band `band` (from 1) of the raster at `path`. Throws
  // CommandFailure when GDAL cannot open it, or when it is not a regular
  // grid in latitude and longitude (degrees from Greenwich, latitudes
  // within 90), north up, west to east. With `assume_geographic`, a raster
  // without a coordinate reference system is taken as one if its nodes lie
  // within longitudes -360 to 360 and latitudes -90 to 90.
  RasterGrid(const std::string& path, int band, bool assume_geographic);
  ~RasterGrid();
  RasterGrid(const RasterGrid&) = delete;
  RasterGrid& operator=(const RasterGrid&) = delete;

  // The grid's header and counts, without values: lat1 the southern row,
  // lat2 the northern, lon1 the western column, lon2 the eastern. The nodes
  // are the centres of the pixels of GDAL's geotransform.
  const GridHeader& header() const { return header_; }

  // Whether the values are 32-bit floats, which a summary shows in their own
  // shortest form.
  bool single_precision() const { return single_precision_; }

  // Every file of the dataset, as GDAL lists them: the raster, its side
  // files, the sources of a VRT.
  std::vector<std::string> files() const;

  // Driver, band, data type and nodata value, for a summary.
  std::string description() const;

  // Reads the whole band once, north to south, a block of rows at a time:
  // memory for a few rows, whatever the number of rows. Throws
  // CommandFailure when GDAL cannot read a block.
  void read_rows(const std::function<void(const RowBlock&)>& take) const;

 private:
  // The steps of opening, in order.
  void open_band(int band);
  bool check_reference(bool assume_geographic) const;
  void place_nodes(bool has_reference);
  void read_value_rules();
  void size_cache() const;

  std::string path_;
  DatasetPtr dataset_;
  GDALRasterBand* band_ = nullptr;
  GridHeader header_;
  bool single_precision_ = false;
  bool south_up_ = false;  // raster rows run from south to north
  bool has_nodata_ = false;
  double nodata_ = 0.0;    // as the band's data type holds it
  bool masked_ = false;    // validity comes from a mask band
  double scale_ = 1.0;
  double offset_ = 0.0;
};

}  // namespace quilmeran::gridconv
