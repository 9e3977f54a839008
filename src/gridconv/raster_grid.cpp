#include "gridconv/raster_grid.hpp"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "runtime/command_failure.hpp"
#include "gridconv/gdal_setup.hpp"
#include "gridconv/node_text.hpp"

namespace quilmeran::gridconv {

namespace {

// Values read at a time: 8 MB of doubles, so that a row of a 1' global
// model (21,600 values) comes in blocks of 48 rows.
constexpr std::int64_t BLOCK_VALUES = std::int64_t{1} << 20;

// GDAL's block cache: at least this, and room for two rows of the raster's
// own blocks, so that tiles are not read again for every block of rows.
constexpr GIntBig MIN_CACHE_BYTES = GIntBig{16} << 20;

// How close an angular unit must be to a degree, in radians.
constexpr double DEGREE_TOLERANCE = 1e-12;

// The rows read at a time: whole blocks of the raster where it has some.
std::int64_t rows_per_block(std::int64_t ncol, int block_height) {
  std::int64_t rows = std::max<std::int64_t>(1, BLOCK_VALUES / ncol);
  if (block_height > 1 && block_height <= 1024) {
    const std::int64_t h = block_height;
    rows = (rows + h - 1) / h * h;
  }
  return rows;
}

// The most subdatasets that a refusal names.
constexpr int SUBDATASETS_NAMED = 10;

// Longitudes that a raster without a coordinate reference system may have
// to be taken as degrees.
constexpr double GEOGRAPHIC_LONGITUDES = 360.0;

// The names by which GDAL opens the subdatasets of a file, the first
// SUBDATASETS_NAMED of them; "" when it has none.
std::string subdataset_names(GDALDataset& dataset) {
  char** items = dataset.GetMetadata("SUBDATASETS");
  std::string names;
  int count = 0;
  for (int k = 1;; ++k) {
    const char* name =
        CSLFetchNameValue(items, ("SUBDATASET_" + std::to_string(k) + "_NAME").c_str());
    if (name == nullptr) break;
    if (++count > SUBDATASETS_NAMED) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  if (count > SUBDATASETS_NAMED)
    names += " (and " + std::to_string(count - SUBDATASETS_NAMED) + " more)";
  return names;
}

// Refuses a coordinate reference system whose coordinates are not the
// text grid's: latitude and longitude in degrees, from Greenwich.
void check_geographic(const std::string& path, const OGRSpatialReference& srs) {
  if (!srs.IsGeographic())
    throw CommandFailure(path + ": is not in geographic coordinates (" +
                          std::string(srs.GetName() ? srs.GetName() : "unnamed") +
                          "); only latitude/longitude grids are text grids");
  const char* unit_name = nullptr;
  const double radians = srs.GetAngularUnits(&unit_name);
  if (std::fabs(radians - std::numbers::pi / 180.0) > DEGREE_TOLERANCE)
    throw CommandFailure(path + ": its angular unit is " +
                          std::string(unit_name ? unit_name : "unknown") + ", not degrees");
  // Longitudes counted from another meridian would all land that far off.
  const char* meridian = nullptr;
  const double from_greenwich = srs.GetPrimeMeridian(&meridian);
  if (from_greenwich != 0.0)
    throw CommandFailure(path + ": its longitudes are counted from the prime meridian " +
                          std::string(meridian ? meridian : "unnamed") + ", at longitude " +
                          shortest_text(from_greenwich) +
                          " from Greenwich; only longitudes from Greenwich are text grid longitudes");
}

// How far beyond a bound a node may come through the rounding of the
// geotransform: a grid with nodes at the poles, written as a corner and a
// pixel size, gives back -89.99999999999997 to 90.00000000000001.
constexpr double GEOTRANSFORM_ROUNDING = 1e-9;

// Whether every node lies within latitudes -90 to 90 and longitudes
// -max_lon to max_lon, up to the geotransform's rounding.
bool within_degrees(const GridHeader& h, double max_lon) {
  const double max_lat = 90.0 + GEOTRANSFORM_ROUNDING;
  max_lon += GEOTRANSFORM_ROUNDING;
  return std::fabs(h.lat1) <= max_lat && std::fabs(h.lat2) <= max_lat &&
         std::fabs(h.lon1) <= max_lon && std::fabs(h.lon2) <= max_lon;
}

std::string extent_text(const GridHeader& h) {
  return "longitudes " + shortest_text(h.lon1) + " to " + shortest_text(h.lon2) + ", latitudes " +
         shortest_text(h.lat1) + " to " + shortest_text(h.lat2);
}

}  // namespace

RasterGrid::RasterGrid(const std::string& path, int band, bool assume_geographic)
    : path_(path), dataset_(nullptr, close_dataset) {
  prepare_gdal();
  take_gdal_error();
  open_band(band);
  const bool has_reference = check_reference(assume_geographic);
  place_nodes(has_reference);
  read_value_rules();
  size_cache();
}

// The dataset and its band `band`, of real values.
void RasterGrid::open_band(int band) {
  const std::string& path = path_;
  dataset_.reset(GDALDataset::FromHandle(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  if (!dataset_) throw CommandFailure(with_gdal_reason(path + ": cannot be read as a raster"));

  const int bands = dataset_->GetRasterCount();
  if (band < 1 || band > bands) {
    const std::string subdatasets = subdataset_names(*dataset_);
    if (bands == 0 && !subdatasets.empty())
      throw CommandFailure(path + ": holds no band of its own but subdatasets; give one of them "
                                   "as the file: " + subdatasets);
    throw CommandFailure(path + ": has no band " + std::to_string(band) + " (it has " +
                          std::to_string(bands) + ")");
  }
  band_ = dataset_->GetRasterBand(band);
  if (GDALDataTypeIsComplex(band_->GetRasterDataType()))
    throw CommandFailure(path + ": its values are complex numbers, not heights");
}

// Whether the raster has a coordinate reference system, which must then be
// geographic; without one, only `assume_geographic` takes it.
bool RasterGrid::check_reference(bool assume_geographic) const {
  const std::string& path = path_;
  const OGRSpatialReference* srs = dataset_->GetSpatialRef();
  if (srs != nullptr)
    check_geographic(path, *srs);
  else if (!assume_geographic)
    throw CommandFailure(path + ": has no coordinate reference system, so its nodes have no "
                          "latitude and longitude; --assume-geographic takes its coordinates "
                          "as longitude and latitude in degrees");
  return srs != nullptr;
}

// The header of the nodes that the geotransform places, which must be a
// regular latitude/longitude grid within the degrees a grid may span.
void RasterGrid::place_nodes(bool has_reference) {
  const std::string& path = path_;
  double gt[6];
  if (dataset_->GetGeoTransform(gt) != CE_None)
    throw CommandFailure(path + ": is not a regular grid (no affine georeferencing: "
                          "ground control points or irregular coordinates)");
  if (gt[2] != 0.0 || gt[4] != 0.0)
    throw CommandFailure(path + ": is not a regular latitude/longitude grid (rotated or "
                          "sheared pixels)");
  if (!(gt[1] > 0.0) || gt[5] == 0.0 || !std::isfinite(gt[5]))
    throw CommandFailure(path + ": is not a regular grid with columns from west to east");

  const std::int64_t nrow = dataset_->GetRasterYSize();
  const std::int64_t ncol = dataset_->GetRasterXSize();
  south_up_ = gt[5] > 0.0;
  // Nodes at the centres of the geotransform's pixels, the first half a
  // pixel in from its corner.
  const double first_lat = gt[3] + 0.5 * gt[5];
  const double last_lat = gt[3] + (static_cast<double>(nrow) - 0.5) * gt[5];
  header_.lat1 = south_up_ ? first_lat : last_lat;
  header_.lat2 = south_up_ ? last_lat : first_lat;
  header_.lon1 = gt[0] + 0.5 * gt[1];
  header_.lon2 = gt[0] + (static_cast<double>(ncol) - 0.5) * gt[1];
  header_.dlat = std::fabs(gt[5]);
  header_.dlon = gt[1];
  header_.count_nodes();
  if (header_.nrow != nrow || header_.ncol != ncol)
    throw CommandFailure(path + ": its " + std::to_string(nrow) + " x " + std::to_string(ncol) +
                          " nodes do not come back from a header of their positions");
  if (!has_reference) {
    if (!within_degrees(header_, GEOGRAPHIC_LONGITUDES))
      throw CommandFailure(path + ": has no coordinate reference system, and its nodes (" +
                            extent_text(header_) + ") are not within longitudes -360 to 360 "
                            "and latitudes -90 to 90, so they are not longitudes and latitudes "
                            "in degrees");
  } else if (!within_degrees(header_, std::numeric_limits<double>::infinity())) {
    throw CommandFailure(path + ": its nodes reach latitudes " + shortest_text(header_.lat1) +
                          " to " + shortest_text(header_.lat2) + ", beyond 90 degrees");
  }
}

// How the band's values become heights, and which of them are no data.
void RasterGrid::read_value_rules() {
  const GDALDataType type = band_->GetRasterDataType();
  int has = 0;
  const double scale = band_->GetScale(&has);
  if (has) scale_ = scale;
  const double offset = band_->GetOffset(&has);
  if (has) offset_ = offset;
  single_precision_ = type == GDT_Float32 && scale_ == 1.0 && offset_ == 0.0;

  const int flags = band_->GetMaskFlags();
  masked_ = !(flags & GMF_ALL_VALID) && !(flags & GMF_NODATA);
  const double nodata = band_->GetNoDataValue(&has);
  has_nodata_ = has != 0;
  // Compared with the values as the band holds them: -88.8888 stands for
  // the 32-bit float nearest to it in a Float32 band.
  nodata_ = type == GDT_Float32 ? static_cast<double>(static_cast<float>(nodata)) : nodata;
}

// Set, not left at GDAL's default of a share of the machine's memory,
// which every block read once would fill: a pass reads each block once.
void RasterGrid::size_cache() const {
  int block_width = 0;
  int block_height = 0;
  band_->GetBlockSize(&block_width, &block_height);
  const GIntBig row_of_blocks = GIntBig{std::max(block_height, 1)} * header_.ncol *
                                GDALGetDataTypeSizeBytes(band_->GetRasterDataType()) *
                                (masked_ ? 2 : 1);
  GDALSetCacheMax64(std::max(MIN_CACHE_BYTES, 2 * row_of_blocks));
}

RasterGrid::~RasterGrid() = default;

std::vector<std::string> RasterGrid::files() const {
  std::vector<std::string> files{path_};
  char** list = dataset_->GetFileList();
  for (char** file = list; file != nullptr && *file != nullptr; ++file) files.emplace_back(*file);
  CSLDestroy(list);
  return files;
}

std::string RasterGrid::description() const {
  GDALDriver* driver = dataset_->GetDriver();
  std::string text = std::string(driver->GetDescription()) + " (" +
                     driver->GetMetadataItem(GDAL_DMD_LONGNAME) + "), band " +
                     std::to_string(band_->GetBand()) + " of " +
                     std::to_string(dataset_->GetRasterCount()) + ", " +
                     GDALGetDataTypeName(band_->GetRasterDataType());
  if (has_nodata_) {
    text += ", nodata ";
    append_node_value(text, nodata_, ValueStyle{single_precision_, -1});
  }
  if (masked_) text += ", mask band";
  if (scale_ != 1.0 || offset_ != 0.0)
    text += ", scale " + shortest_text(scale_) + ", offset " + shortest_text(offset_);
  return text;
}

void RasterGrid::read_rows(const std::function<void(const RowBlock&)>& take) const {
  const std::int64_t nrow = header_.nrow;
  const std::int64_t ncol = header_.ncol;
  int block_width = 0;
  int block_height = 0;
  band_->GetBlockSize(&block_width, &block_height);
  const std::int64_t step = rows_per_block(ncol, block_height);
  std::vector<double> values(static_cast<std::size_t>(std::min(step, nrow) * ncol));
  std::vector<std::uint8_t> missing(values.size());
  std::vector<std::uint8_t> mask(masked_ ? values.size() : 0);

  for (std::int64_t first = 0; first < nrow; first += step) {
    const std::int64_t rows = std::min(step, nrow - first);
    const std::int64_t count = rows * ncol;
    // The raster's own rows of this block: from the top of the band, or
    // mirrored for a band whose first row is the southern one.
    const std::int64_t top = south_up_ ? nrow - first - rows : first;
    take_gdal_error();
    if (band_->RasterIO(GF_Read, 0, static_cast<int>(top), static_cast<int>(ncol),
                        static_cast<int>(rows), values.data(), static_cast<int>(ncol),
                        static_cast<int>(rows), GDT_Float64, 0, 0, nullptr) != CE_None ||
        (masked_ &&
         band_->GetMaskBand()->RasterIO(GF_Read, 0, static_cast<int>(top),
                                        static_cast<int>(ncol), static_cast<int>(rows),
                                        mask.data(), static_cast<int>(ncol),
                                        static_cast<int>(rows), GDT_Byte, 0, 0,
                                        nullptr) != CE_None))
      throw CommandFailure(with_gdal_reason(path_ + ": rows " + std::to_string(top + 1) +
                                             " to " + std::to_string(top + rows) +
                                             " cannot be read"));
    if (south_up_) {
      for (std::int64_t a = 0, b = rows - 1; a < b; ++a, --b) {
        std::swap_ranges(values.begin() + a * ncol, values.begin() + (a + 1) * ncol,
                         values.begin() + b * ncol);
        if (masked_)
          std::swap_ranges(mask.begin() + a * ncol, mask.begin() + (a + 1) * ncol,
                           mask.begin() + b * ncol);
      }
    }
    for (std::int64_t k = 0; k < count; ++k) {
      double& v = values[static_cast<std::size_t>(k)];
      const bool gap = std::isnan(v) || (has_nodata_ && v == nodata_) ||
                       (masked_ && mask[static_cast<std::size_t>(k)] == 0);
      missing[static_cast<std::size_t>(k)] = gap ? 1 : 0;
      // Unpacked as GDAL defines it: stored value times scale plus offset.
      if (!gap && (scale_ != 1.0 || offset_ != 0.0)) v = v * scale_ + offset_;
    }
    take(RowBlock{first, rows,
                  std::span<const double>(values.data(), static_cast<std::size_t>(count)),
                  std::span<const std::uint8_t>(missing.data(), static_cast<std::size_t>(count))});
  }
}

}  // namespace quilmeran::gridconv
