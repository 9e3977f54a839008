// Grid loading speed against the speed of merely reading the same file.
//
// Writes a global grid at 5 arc-minutes (2161 rows of 4320 values, 9.3
// million nodes) as plain numbers, 10 and then 8 to a line, into a scratch
// folder, and reports for each layout the MB/s of load_grid beside the MB/s
// at which the same file is read from the page cache in large blocks.
//
// Usage: grid_load [scratch-folder]   (default: a new folder under TMPDIR)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "grid/grid.hpp"
#include "io/unit.hpp"

#include "page_cache_read.hpp"

namespace {

using quilmeran::bench::Clock;
using quilmeran::bench::read_file;
using quilmeran::bench::seconds_since;

constexpr int ROWS = 2161;  // 90N to 90S every 5'
constexpr int COLS = 4320;  // 0 to 360 - 5' every 5'
constexpr int RUNS = 10;    // the best of these runs is reported


// A smooth field of geoid-like heights with some noise, "%.3f" to a value.
std::uintmax_t write_grid(const std::filesystem::path& path, int per_line) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  const double step = 5.0 / 60.0;
  std::fprintf(f, "-90.0 90.0 0.0 %.15g %.15g %.15g\n", 360.0 - step, step, step);
  std::uint64_t noise = 88172645463325252u;
  for (int i = 0; i < ROWS; ++i) {
    const double lat = (90.0 - i * step) * M_PI / 180.0;
    for (int j = 0; j < COLS; ++j) {
      const double lon = j * step * M_PI / 180.0;
      noise ^= noise << 13;
      noise ^= noise >> 7;
      noise ^= noise << 17;
      const double h = 60.0 * std::sin(2 * lat) * std::cos(3 * lon) +
                       25.0 * std::cos(lat) * std::sin(5 * lon) + (noise % 1000) / 1000.0;
      std::fprintf(f, (j + 1) % per_line == 0 || j + 1 == COLS ? "%.3f\n" : "%.3f ", h);
    }
  }
  std::fclose(f);
  return std::filesystem::file_size(path);
}

// Loads the grid as the program does; returns the seconds it took.
double load_file(const std::filesystem::path& path) {
  quilmeran::UnitTable units;
  const auto start = Clock::now();
  const auto [file, status] = units.try_open(12, path.string(), quilmeran::OpenStatus::Old);
  if (status != quilmeran::IO_OK) std::exit(1);
  quilmeran::Grid grid;
  quilmeran::load_grid(grid, file);
  file.close();
  const double elapsed = seconds_since(start);
  if (grid.nrow != ROWS || grid.ncol != COLS) {
    std::fprintf(stderr, "grid of %d x %d, expected %d x %d\n", grid.nrow, grid.ncol, ROWS, COLS);
    std::exit(1);
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder;
  bool made = false;
  if (argc > 1) {
    folder = argv[1];
    std::filesystem::create_directories(folder);
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "quilmeran-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    folder = pattern;
    made = true;
  }
  std::printf("grid of %d x %d nodes (%.1f million), written in %s\n", ROWS, COLS,
              ROWS * static_cast<double>(COLS) / 1e6, folder.c_str());
  std::printf("%-14s %9s %12s %12s %7s\n", "layout", "MB", "load MB/s", "read MB/s", "ratio");
  for (int per_line : {10, 8}) {
    const std::filesystem::path path = folder / ("grid" + std::to_string(per_line) + ".txt");
    const double mb = static_cast<double>(write_grid(path, per_line)) / 1e6;
    read_file(path);  // into the page cache
    double best_read = 1e30;
    double best_load = 1e30;
    for (int run = 0; run < RUNS; ++run) {
      best_read = std::min(best_read, read_file(path));
      best_load = std::min(best_load, load_file(path));
    }
    std::printf("%2d to a line   %9.1f %12.0f %12.0f %7.3f\n", per_line, mb, mb / best_load,
                mb / best_read, best_read / best_load);
    std::filesystem::remove(path);
  }
  if (made) std::filesystem::remove(folder);
  return 0;
}
