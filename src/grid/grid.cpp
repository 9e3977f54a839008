#include "grid/grid.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>

#include "io/free_format.hpp"
#include "io/plain_records.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/run_environment.hpp"

namespace quilmeran {

GridValues allocate_grid_values(std::size_t count) {
  return GridValues(static_cast<double*>(std::calloc(count, sizeof(double))));
}

void load_grid(Grid& grid, Unit& file) {
  PlainRecordReader plain;
  load_grid(grid, file, plain);
}

void load_grid(Grid& grid, Unit& file, PlainRecordReader& plain_reader) {
  FreeFormatReader reader(file);
  if (const IoStatus status = try_read_grid_header(reader, grid)) file.fail_io(status);

  // Both counts are below 2^31, so their product fits in 64 bits.
  const std::uint64_t rows = static_cast<std::uint64_t>(std::max(grid.nrow, 0));
  const std::uint64_t cols = static_cast<std::uint64_t>(std::max(grid.ncol, 0));
  const std::uint64_t count = rows * cols;
  // A block beyond the machine's memory and swap cannot be had, whatever an
  // overcommitting kernel or a checking allocator would say to the request.
  if (count > machine_memory_bytes() / sizeof(double)) throw_failure(ERR_NO_MEMORY);
  if (count > 0) {
    grid.values = allocate_grid_values(static_cast<std::size_t>(count));
    if (!grid.values) throw_failure(ERR_NO_MEMORY);
  }

  // Rows of plain numbers are read on every core. Each other row is one
  // statement; a null value or a slash leaves the block's 0 in place. A row
  // that the plain reader began goes on as a statement of its own.
  const PlainCursor plain =
      plain_reader.read(file, PlainStatements{rows, cols, 0}, grid.values.get());
  for (std::uint64_t i = plain.statement; i < rows; ++i) {
    const std::uint64_t first = i == plain.statement ? plain.item : 0;
    std::span<double> row(grid.values.get() + i * cols + first,
                          static_cast<std::size_t>(cols - first));
    reader.begin_read();
    reader.read_real_array(row);
    reader.end_read();
  }
}

}  // namespace quilmeran
