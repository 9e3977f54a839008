#include "gridconv/text_grid.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "app/unit_numbers.hpp"
#include "grid/grid_header.hpp"
#include "gridconv/node_text.hpp"
#include "gridconv/sample_model.hpp"
#include "io/free_format.hpp"
#include "io/unit.hpp"
#include "runtime/command_failure.hpp"

namespace quilmeran::gridconv {

void load_text_grid(UnitTable& units, const std::string& path, Grid& grid) {
  // As the program answers a failed open that ends its run: the report
  // names the file, and there is nothing to convert.
  Unit& file = units.open(GRID_UNIT, path, OpenStatus::Old);
  load_grid(grid, file);
  file.close();
  if (grid.empty())
    throw CommandFailure(path + ": the grid has no nodes (" + std::to_string(grid.nrow) + " x " +
                          std::to_string(grid.ncol) + ")");
}

bool is_text_grid(const std::string& path) {
  // The first bytes: a raster's binary header holds a NUL in them.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char first[TEXT_GRID_PROBE_BYTES];
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::read(fd, first, sizeof first);
  ::close(fd);
  if (got <= 0 || std::memchr(first, '\0', static_cast<std::size_t>(got)) != nullptr) return false;
  // The header, read as the loader reads it, through a table of its own
  // that closes the unit again.
  UnitTable units;
  const OpenedUnit opened = units.try_open(GRID_UNIT, path, OpenStatus::Old);
  if (opened.status != IO_OK) return false;
  FreeFormatReader reader(opened.unit);
  GridHeader header;
  return try_read_grid_header(reader, header) == IO_OK;
}

void load_text_model(UnitTable& units, const ModelSource& source, Grid& grid) {
  load_text_grid(units, source.path, grid);
}

std::string header_line(const GridHeader& h) {
  return shortest_text(h.lat1) + ' ' + shortest_text(h.lat2) + ' ' + shortest_text(h.lon1) +
         ' ' + shortest_text(h.lon2) + ' ' + shortest_text(h.dlat) + ' ' +
         shortest_text(h.dlon) + '\n';
}

}  // namespace quilmeran::gridconv
