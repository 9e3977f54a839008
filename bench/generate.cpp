// Writes the inputs of the benchmark suite: a smooth geoid-like grid and a
// point file for each size, the same bytes on every run.
//
// The grid holds heights of tens of metres with 3 to 5 decimals and a few
// -999.99 nodes; each row starts on a line of its own and runs over lines of
// 8 or 10 values. The points (id, lat, lon, height, observed) lie mostly
// inside the grid and some outside it; the observed value is the field plus
// a few centimetres of noise.
//
// Usage: bench_generate FOLDER [small|medium|large ...]   (default: all three)
//
// For each size it writes FOLDER/grid-SIZE.txt, FOLDER/points-SIZE.txt and
// FOLDER/SIZE.info ("rows cols points version"); a size whose .info already holds
// these figures is left as it is. FOLDER/empty.txt is an empty point file.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_sizes.hpp"

namespace {

namespace fs = std::filesystem;
using quilmeran::bench::SIZES;
using quilmeran::bench::Size;

// xorshift64: a fixed sequence from a fixed seed.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

constexpr double DEGREE = M_PI / 180.0;

// A geoid-like field in metres: a few low-degree waves, within about +-90 m.
double field(double lat, double lon) {
  const double phi = lat * DEGREE;
  const double lam = lon * DEGREE;
  return 34.0 * std::sin(2 * phi) * std::cos(lam - 0.3) +
         27.0 * std::cos(phi) * std::cos(phi) * std::sin(2 * lam + 0.5) +
         15.0 * std::sin(3 * phi) * std::cos(4 * lam) + 7.5 * std::cos(5 * phi) * std::sin(7 * lam) +
         2.5 * std::sin(11 * phi + 1.0) * std::cos(13 * lam) - 12.0;
}

// Buffers text and writes it in large pieces.
class Output {
 public:
  explicit Output(const fs::path& path) : file_(std::fopen(path.c_str(), "wb")), path_(path) {
    if (file_ == nullptr) fail();
    text_.reserve(BLOCK + 256);
  }
  ~Output() {
    flush();
    if (std::fclose(file_) != 0) fail();
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(std::string_view s) {
    text_ += s;
    if (text_.size() >= BLOCK) flush();
  }
  void put(char c) { text_ += c; }
  // A number with `decimals` digits after the point.
  void put(double value, int decimals) {
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }
  void put(std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }

 private:
  static constexpr std::size_t BLOCK = std::size_t{1} << 20;
  void flush() {
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) fail();
    text_.clear();
  }
  [[noreturn]] void fail() {
    std::perror(path_.c_str());
    std::exit(1);
  }
  std::FILE* file_;
  fs::path path_;
  std::string text_;
};

void write_grid(const Size& size, const fs::path& path) {
  Output out(path);
  // The header as users write it: the spacing as the shortest text that
  // reads back as the double, so that the counts come out exactly.
  char header[200];
  char step[32];
  *std::to_chars(step, step + sizeof step - 1, size.step).ptr = '\0';
  std::snprintf(header, sizeof header, "%.10g %.10g %.10g %.10g %s %s\n", size.lat1,
                size.lat1 + (size.rows - 1) * size.step, size.lon1,
                size.lon1 + (size.cols - 1) * size.step, step, step);
  out.put(header);
  Random random{0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(size.rows)};
  for (std::int32_t i = 0; i < size.rows; ++i) {
    const double lat = size.lat1 + (size.rows - 1 - i) * size.step;
    for (std::int32_t j = 0; j < size.cols; ++j) {
      const std::uint64_t r = random.next();
      // About one node in 40,000 has no data.
      if (r % 40000 == 7) {
        out.put("-999.99");
      } else {
        const int decimals = 3 + static_cast<int>((r >> 20) % 3);
        out.put(field(lat, size.lon1 + j * size.step), decimals);
      }
      out.put((j + 1) % size.per_line == 0 || j + 1 == size.cols ? '\n' : ' ');
    }
  }
}

void write_points(const Size& size, const fs::path& path) {
  Output out(path);
  Random random{0xD1B54A32D192ED03u ^ static_cast<std::uint64_t>(size.points)};
  const double lat_span = (size.rows - 1) * size.step;
  const double lon_span = (size.cols - 1) * size.step;
  for (std::int64_t k = 0; k < size.points; ++k) {
    // Identifiers of six digits, which is all that the result record holds.
    const std::int64_t id = 100000 + k % 900000;
    double lat = size.lat1 + random.uniform() * lat_span;
    double lon = size.lon1 + random.uniform() * lon_span;
    // One point in 25 lies east of the grid.
    if (random.next() % 25 == 0) lon = size.lon1 + lon_span + 0.01 + random.uniform() * 5.0;
    const double height = random.uniform() * 2500.0;
    const double observed = field(lat, lon) + (random.uniform() - 0.5) * 0.1;
    out.put(id);
    out.put(' ');
    out.put(lat, 8);
    out.put(' ');
    out.put(lon, 8);
    out.put(' ');
    out.put(height, 3);
    out.put(' ');
    out.put(observed, 3);
    out.put('\n');
  }
}

std::string info_line(const Size& size) {
  // The last word changes whenever the generated text does.
  return std::to_string(size.rows) + " " + std::to_string(size.cols) + " " +
         std::to_string(size.points) + " v2\n";
}

bool up_to_date(const Size& size, const fs::path& folder) {
  std::ifstream in(folder / (std::string(size.name) + ".info"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text == info_line(size) && fs::exists(folder / quilmeran::bench::grid_file(size)) &&
         fs::exists(folder / quilmeran::bench::points_file(size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_generate FOLDER [small|medium|large ...]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  std::vector<const Size*> chosen;
  for (int a = 2; a < argc; ++a) {
    const Size* size = quilmeran::bench::find_size(argv[a]);
    if (size == nullptr) {
      std::fprintf(stderr, "bench_generate: no size '%s'\n", argv[a]);
      return 2;
    }
    chosen.push_back(size);
  }
  if (chosen.empty())
    for (const Size& size : SIZES) chosen.push_back(&size);

  { Output empty(folder / "empty.txt"); }
  for (const Size* size : chosen) {
    if (up_to_date(*size, folder)) continue;
    std::printf("writing the %s inputs into %s\n", size->name, folder.c_str());
    std::fflush(stdout);
    fs::remove(folder / (std::string(size->name) + ".info"));
    write_grid(*size, folder / quilmeran::bench::grid_file(*size));
    write_points(*size, folder / quilmeran::bench::points_file(*size));
    std::ofstream(folder / (std::string(size->name) + ".info")) << info_line(*size);
  }
  return 0;
}
