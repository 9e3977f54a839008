// Benchmark of quilmeran-grid to-text on a 1' global model beside
// gdal_translate -of XYZ on the same GeoTIFF: wall time and peak memory of
// each, as ratios to a floor measured in the same run (GDAL reading the
// raster's rows alone, in this process).
//
//   bench_grid_convert [--minutes M] [--runs N] [DATA_DIR]
//
// DATA_DIR (default $QUILMERAN_BENCH_DATA, else ./bench-data) receives the
// generated input, global-M.tif (M' spacing, default 1: 10,801 x 21,600
// nodes, 933 MB). Both converters write to /dev/null.
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double seconds = 0.0;
  double rss_mb = 0.0;
};

// A smooth geoid-like field of 32-bit floats, the same bytes every time.
void generate(const std::string& path, int rows, int cols, double spacing) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* ds = driver->Create(path.c_str(), cols, rows, 1, GDT_Float32, nullptr);
  const double gt[6] = {-180.0 - spacing / 2, spacing, 0.0, 90.0 + spacing / 2, 0.0, -spacing};
  ds->SetGeoTransform(const_cast<double*>(gt));
  OGRSpatialReference srs;
  srs.importFromEPSG(4326);
  ds->SetSpatialRef(&srs);
  GDALRasterBand* band = ds->GetRasterBand(1);
  band->SetNoDataValue(-32768.0);
  std::vector<float> row(static_cast<std::size_t>(cols));
  for (int r = 0; r < rows; ++r) {
    const double lat = (90.0 - r * spacing) * M_PI / 180.0;
    for (int c = 0; c < cols; ++c) {
      const double lon = (-180.0 + c * spacing) * M_PI / 180.0;
      const double h = 30.0 * std::sin(3.0 * lat) * std::cos(2.0 * lon) +
                       12.5 * std::cos(7.0 * lon + lat) + 3.25 * std::sin(23.0 * lat * lon);
      // Rounded to millimetres, as models are published.
      row[static_cast<std::size_t>(c)] = static_cast<float>(std::round(h * 1000.0) / 1000.0);
    }
    if ((r * 7919 + 13) % 40000 == 0) row[static_cast<std::size_t>(r % cols)] = -32768.0f;
    if (band->RasterIO(GF_Write, 0, r, cols, 1, row.data(), cols, 1, GDT_Float32, 0, 0,
                       nullptr) != CE_None)
      std::exit(1);
  }
  GDALClose(GDALDataset::ToHandle(ds));
}

// Runs a command, its output to /dev/null, and returns its wall time and peak memory.
Figures run(const std::vector<std::string>& command) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Figures f;
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command[0].c_str());
    std::exit(1);
  }
  return f;
}

// The floor: GDAL reads every row into doubles, nothing is written.
double read_floor(const std::string& path) {
  const auto start = Clock::now();
  GDALDataset* ds = GDALDataset::FromHandle(GDALOpen(path.c_str(), GA_ReadOnly));
  GDALRasterBand* band = ds->GetRasterBand(1);
  const int cols = ds->GetRasterXSize();
  const int rows = ds->GetRasterYSize();
  const int step = std::max(1, (1 << 20) / cols);
  std::vector<double> values(static_cast<std::size_t>(step) * cols);
  double sum = 0.0;
  for (int r = 0; r < rows; r += step) {
    const int n = std::min(step, rows - r);
    if (band->RasterIO(GF_Read, 0, r, cols, n, values.data(), cols, n, GDT_Float64, 0, 0,
                       nullptr) != CE_None)
      std::exit(1);
    sum += values[0];
  }
  GDALClose(GDALDataset::ToHandle(ds));
  if (sum == 12345.678) std::puts("");  // keeps the reads
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Figures median(std::vector<Figures> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 1;
  int runs = 1;
  const char* env = std::getenv("QUILMERAN_BENCH_DATA");
  std::string dir = env ? env : "bench-data";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc)
      minutes = std::atoi(argv[++i]);
    else if (a == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else
      dir = a;
  }
  if (minutes < 1 || runs < 1) return 2;
  GDALAllRegister();
  std::filesystem::create_directories(dir);
  const double spacing = minutes / 60.0;
  const int rows = 180 * 60 / minutes + 1;
  const int cols = 360 * 60 / minutes;
  const std::string input = dir + "/global-" + std::to_string(minutes) + ".tif";
  if (!std::filesystem::exists(input)) {
    std::printf("generating %s (%d x %d nodes)\n", input.c_str(), rows, cols);
    generate(input, rows, cols, spacing);
  }
  const double nodes = static_cast<double>(rows) * cols;

  std::vector<Figures> ours, theirs;
  std::vector<double> floors;
  for (int k = 0; k < runs; ++k) {
    floors.push_back(read_floor(input));
    ours.push_back(run({QUILMERAN_GRID_EXE, "to-text", input, "/dev/null"}));
    theirs.push_back(run({"gdal_translate", "-q", "-of", "XYZ", input, "/dev/null"}));
  }
  std::sort(floors.begin(), floors.end());
  const double floor = floors[floors.size() / 2];
  const Figures a = median(ours);
  const Figures b = median(theirs);
  std::printf("%d' global model, %d x %d = %.0f nodes, %d run(s), medians\n", minutes, rows,
              cols, nodes, runs);
  std::printf("%-34s %9s %10s %10s %9s\n", "", "seconds", "x floor", "Mnodes/s", "peak MB");
  std::printf("%-34s %9.2f %10.2f %10.1f %9s\n", "floor: GDAL reads the rows", floor, 1.0,
              nodes / floor / 1e6, "-");
  std::printf("%-34s %9.2f %10.2f %10.1f %9.0f\n", "quilmeran-grid to-text", a.seconds,
              a.seconds / floor, nodes / a.seconds / 1e6, a.rss_mb);
  std::printf("%-34s %9.2f %10.2f %10.1f %9.0f\n", "gdal_translate -of XYZ", b.seconds,
              b.seconds / floor, nodes / b.seconds / 1e6, b.rss_mb);
  std::printf("to-text takes %.2f x the time of gdal_translate -of XYZ\n", a.seconds / b.seconds);
  return 0;
}
