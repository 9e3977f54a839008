#include "gridconv/to_text.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "grid/interpolate.hpp"
#include "runtime/command_failure.hpp"
#include "gridconv/grid_summary.hpp"
#include "gridconv/node_text.hpp"
#include "gridconv/raster_grid.hpp"
#include "gridconv/row_progress.hpp"
#include "gridconv/text_grid.hpp"
#include "io/output_file.hpp"

namespace quilmeran::gridconv {

namespace {

// The text "-999.99" that stands for a missing node.
constexpr std::string_view MISSING_TEXT = "-999.99";

// Writes the rows of a block, ten values a line, each row on lines of its
// own; with `wrap`, each row ends with its first value again.
class RowWriter {
 public:
  RowWriter(const RasterGrid& raster, const ValueStyle& style, bool wrap)
      : raster_(raster), style_(style), wrap_(wrap) {}

  // Appends to `text` without clearing it. With 12 columns and wrap, a row has 13 values: ten on
  // its first line, three on its second, the last being column 0 again.
  void write(const RowBlock& block, std::string& text) const {
    const std::int64_t ncol = raster_.header().ncol;
    const std::int64_t length = ncol + (wrap_ ? 1 : 0);
    for (std::int64_t r = 0; r < block.rows; ++r) {
      for (std::int64_t n = 0; n < length; ++n) {
        // The separator goes before a value, so no line ends in a blank; value 10 starts a new
        // line.
        if (n > 0) text += n % VALUES_PER_LINE == 0 ? '\n' : ' ';
        const std::int64_t c = n < ncol ? n : 0;  // the wrapped column repeats the first
        write_node(block, r, c, text);
      }
      text += '\n';
    }
  }

 private:
  // Appends node (r, c) of the block.
  void write_node(const RowBlock& block, std::int64_t r, std::int64_t c,
                  std::string& text) const {
    const std::size_t k = static_cast<std::size_t>(r * raster_.header().ncol + c);
    if (block.missing[k]) {
      text += MISSING_TEXT;
      return;
    }
    const double v = block.values[k];
    if (!std::isfinite(v)) fail(block, r, c, "is infinite");
    const std::size_t start = text.size();
    append_node_value(text, v, style_);
    // Only values near -999.99 can read as it.
    if (v > -1000.0 && v < -999.98) {
      if (reads_as_missing(std::string_view(text).substr(start)))
        fail(block, r, c,
             "is " + text.substr(start) +
                 ", which the program reads as a missing node; no text grid can hold it");
      // Written as the double it is, it would be a value beside the missing
      // ones, where the raster most likely meant a missing node it does not
      // declare.
      if (raster_.single_precision() &&
          static_cast<float>(v) == static_cast<float>(MISSING_VALUE))
        fail(block, r, c,
             "is " + text.substr(start) +
                 ", the 32-bit float of -999.99, the program's missing value, but not the "
                 "raster's nodata value; no text grid can hold it");
    }
  }

  [[noreturn]] void fail(const RowBlock& block, std::int64_t r, std::int64_t c,
                         const std::string& what) const {
    const GridHeader& h = raster_.header();
    const std::int64_t row = block.first_row + r;
    const double lat = h.node_lat(row + 1);
    const double lon = h.node_lon(c + 1);
    throw CommandFailure("the value at latitude " + shortest_text(lat) + ", longitude " +
                          shortest_text(lon) + " (row " + std::to_string(row + 1) +
                          " from the north, column " + std::to_string(c + 1) + ") " + what);
  }

  // Held by reference, so the raster must outlive the writer.
  const RasterGrid& raster_;
  ValueStyle style_;
  bool wrap_;
};

// Bytes in the unit that suits them, as "1.8 GB".
std::string size_text(double bytes) {
  static constexpr const char* UNITS[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
  std::size_t unit = 0;
  // 1800000000 is divided three times and gives "1.8 GB". The last unit ends the loop, however
  // large the number still is.
  while (bytes >= 1000.0 && unit + 1 < std::size(UNITS)) {
    bytes /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, UNITS[unit]);
  return text;
}

// A grid too large for the file system is refused before it fills the
// disk: the rows of the first block tell how much text a row takes.
void refuse_beyond_free_space(const OutputFile& file, const std::string& out,
                              const std::string& first_line, const std::string& rows_text,
                              const RowBlock& block, const GridHeader& header) {
  const std::int64_t free = file.free_bytes();
  if (free < 0 || block.rows == 0) return;
  const double estimate = static_cast<double>(first_line.size()) +
                          static_cast<double>(rows_text.size()) / static_cast<double>(block.rows) *
                              static_cast<double>(header.nrow);
  if (estimate <= static_cast<double>(free)) return;
  throw CommandFailure(out + ": the text grid would take about " + size_text(estimate) +
                        ", more than the " + size_text(static_cast<double>(free)) +
                        " free on its file system; --force writes it all the same");
}

}  // namespace

std::string convert_to_text(const std::string& in, const std::string& out,
                            const ToTextOptions& options) {
  RasterGrid raster(in, options.band, options.assume_geographic);
  GridHeader header = raster.header();
  std::string note;
  if (options.wrap) {
    switch (longitude_coverage(header)) {
      case LongitudeCoverage::Open:
        header.lon2 = header.node_lon(std::int64_t{header.ncol} + 1);
        header.ncol += 1;
        break;
      case LongitudeCoverage::Closed:
        note = "note: " + in + " already has its column at " +
               shortest_text(header.lon1 + 360.0) + "; --wrap adds nothing";
        break;
      case LongitudeCoverage::Partial:
        throw CommandFailure(
            in + ": --wrap needs a grid that spans the globe in longitude, but its " +
            std::to_string(header.ncol) + " columns of " + shortest_text(header.dlon) +
            " degrees span " + shortest_text(header.ncol * header.dlon) + " degrees");
    }
  }
  if (!options.wrap && longitude_coverage(header) == LongitudeCoverage::Open)
    note = "note: " + in + " spans the globe in longitude without its column at " +
           shortest_text(header.lon1 + 360.0) + ": points east of " +
           shortest_text(header.lon2) + " get no value; --wrap adds the column";
  const bool wrap = header.ncol != raster.header().ncol;
  // Every file of the raster counts as the raster: its header, its side
  // files, the sources of a VRT.
  for (const std::string& file : raster.files())
    if (same_file(file, out))
      throw CommandFailure(out + ": the text grid would replace " +
                            (same_file(file, in) ? "the raster" : "a file of the raster " + in));

  OutputFile file(out);
  const std::string first_line = header_line(header);
  file.write(first_line);
  // Each value as the double it is (a 32-bit value widened exactly), so that
  // the program interpolates the raster's own values, not the nearest
  // doubles of shorter texts.
  const RowWriter writer(raster, ValueStyle{false, options.decimals}, wrap);
  std::string text;
  bool first = true;
  RowProgress progress("to-text", raster.header().nrow);
  raster.read_rows([&](const RowBlock& block) {
    text.clear();
    writer.write(block, text);
    if (first && !options.force) refuse_beyond_free_space(file, out, first_line, text, block, header);
    first = false;
    file.write(text);
    progress.update(block.first_row + block.rows);
  });
  file.commit();
  return note;
}

}  // namespace quilmeran::gridconv
