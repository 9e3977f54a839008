// quilmeran-grid sample through the real executable: the layouts of point
// files, bad lines, inputs and outputs, rasters, the seam of a 360-degree
// grid, the value's text, and the same bytes on one core and on many with
// the blocks cut anywhere in a line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "grid/interpolate.hpp"
#include "grid_files.hpp"
#include "gridconv/sample_large_pages.hpp"
#include "gridconv/sample_raster.hpp"
#include "grid/interpolation.hpp"
#include "io/unit.hpp"

namespace quilmeran::testing {
namespace {

using namespace quilmeran::gridconv;

// Runs `sample` with these arguments in `folder`, standard input from
// `stdin_file` when one is named.
CommandResult sample(const TempFolder& folder, const std::vector<std::string>& args,
                     const std::string& environment = "", const std::string& stdin_file = "") {
  std::vector<std::string> all = {"sample"};
  all.insert(all.end(), args.begin(), args.end());
  if (stdin_file.empty()) return run_grid_tool(folder.path(), all, environment);
  std::string line = environment;
  line.append(" ").append(shell_quoted(QUILMERAN_GRID_EXE));
  for (const std::string& a : all) line.append(" ").append(shell_quoted(a));
  return run_command(line + " < " + shell_quoted(stdin_file), folder.path());
}

TEST(Sample, LayoutsOfPointLines) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  const struct {
    std::string points;
    std::vector<std::string> options;
    std::string out;
    int status = 0;
  } cases[] = {
      {"10 51\n", {}, "10 51 1.5\n"},
      {"  10   51  7\n", {}, "  10   51  7 1.5\n"},
      {"10\t51\n", {}, "10\t51\t1.5\n"},
      {"10,51,7\n", {}, "10,51,7,1.5\n"},
      {"10 , 51\n", {}, "10 , 51 1.5\n"},
      {"10,,51\n", {}, "10,,51,value\n"},  // an empty column: a header
      {"lon,lat,h\n10,51,7\n10,50,1\n", {}, "lon,lat,h,value\n10,51,7,1.5\n10,50,1,9.99\n"},
      {"lon lat\n10 51\n", {"--name", "N"}, "lon lat N\n10 51 1.5\n"},
      {"# a comment\n\n \t\n  # another\n10 51\n", {},
       "# a comment\n\n \t\n  # another\n10 51 1.5\n"},
      {"10 51\r\n\r\n# c\r\n", {}, "10 51 1.5\n\n# c\n"},
      {"10 51\r\n\r\n# c\r\n10 50\n", {"--crlf"}, "10 51 1.5\r\n\r\n# c\r\n10 50 9.99\n"},
      {"10 51", {}, "10 51 1.5\n"},  // no line end at the end
      {"51 10\n", {"-c", "2,1"}, "51 10 1.5\n"},
      {"51 x 10\n", {"--columns", "3,1"}, "51 x 10 1.5\n"},
      {"10 51\n10\n", {}, "10 51 1.5\n10\tNaN\n", 65},  // fewer columns than asked
      {"370 51\n-350 51\n", {}, "370 51 1.5\n-350 51 1.5\n"},  // whole turns
      {"10 91\n12 51\n11 50.5\n", {}, "10 91 NaN\n12 51 NaN\n11 50.5 NaN\n"},  // no value
      {"10.25 51\n", {}, "10.25 51 1.875\n"},  // the northern row: the cell below it
      {"10.25 51\n12 51\n", {"--decimals", "2", "--no-value", "-"}, "10.25 51 1.88\n12 51 -\n"},
      {"1.0e1 5.1D1\n", {}, "1.0e1 5.1D1 1.5\n"},  // numbers as the program reads them
      {"10 51\n", {"--method", "bilinear"}, "10 51 1.5\n"},
      // A slash ends a number in the program's records, not a column here.
      {"10 51\n10/5 51\n10 51/2\n", {}, "10 51 1.5\n10/5 51 NaN\n10 51/2 NaN\n", 65},
      {"10\t, 51\n", {}, "10\t, 51\t1.5\n"},  // the line's first separator
  };
  for (const auto& c : cases) {
    folder.write("points.txt", c.points);
    std::vector<std::string> args = {"grid.txt", "points.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CommandResult r = sample(folder, args);
    EXPECT_EQ(r.exit_status, c.status) << c.points << r.err;
    EXPECT_EQ(r.out, c.out) << c.points;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "") << c.points;
    }
  }
}

TEST(Sample, BadLinesKeepTheirPlaceAndAreReported) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  std::string points = "lon lat\n10 51\n";
  std::string out = "lon lat value\n10 51 1.5\n";
  std::string err;
  for (int k = 1; k <= 12; ++k) {
    const std::string x = std::string("x").append(std::to_string(k));
    points.append(x).append(" 51\n");
    out.append(x).append(" 51 NaN\n");
    if (k <= 10)
      err.append("quilmeran-grid: points.txt:")
          .append(std::to_string(k + 2))
          .append(": no longitude and latitude in columns 1 and 2: \"")
          .append(x)
          .append(" 51\"\n");
  }
  points += "10\x01 51\n10 50\n";
  out += "10\x01 51 NaN\n10 50 9.99\n";
  err += "quilmeran-grid: 13 lines of points.txt had no longitude and latitude in columns 1 and 2"
         " and got the no-value text\n";
  folder.write("points.txt", points);
  const CommandResult r = sample(folder, {"grid.txt", "points.txt"});
  EXPECT_EQ(r.exit_status, 65);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);

  // A control character is shown as '?'; the first line is points, whose
  // latitude 10 lies outside the grid.
  folder.write("one.txt", "10 51\n10\x01 51\n");
  const CommandResult one = sample(folder, {"grid.txt", "one.txt", "-c", "2,1"});
  EXPECT_EQ(one.exit_status, 65);
  EXPECT_EQ(one.err,
            "quilmeran-grid: one.txt:2: no longitude and latitude in columns 2 and 1: \"10? 51\"\n"
            "quilmeran-grid: 1 line of one.txt had no longitude and latitude in columns 2 and 1"
            " and got the no-value text\n");
}

TEST(Sample, StandardInputSeveralFilesAndOutputs) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  folder.write("a.txt", "lon,lat\n10,51\n");
  folder.write("b.txt", "# b\n10 50\nbad\n");
  const std::string a_out = "lon,lat,value\n10,51,1.5\n";
  const std::string b_out = "# b\n10 50 9.99\nbad\tNaN\n";

  const CommandResult from_file = sample(folder, {"grid.txt", "a.txt"});
  EXPECT_EQ(from_file.out, a_out);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"grid.txt"}, std::vector<std::string>{"grid.txt", "-"}}) {
    const CommandResult piped =
        run_command("cat a.txt | " + shell_quoted(QUILMERAN_GRID_EXE) + " sample " +
                        (args.size() == 1 ? "grid.txt" : "grid.txt -"),
                    folder.path());
    EXPECT_EQ(piped.out, a_out) << piped.err;
    EXPECT_EQ(sample(folder, args, "", "a.txt").out, a_out);  // a disk file as standard input
  }
  const CommandResult both = sample(folder, {"grid.txt", "a.txt", "b.txt", "a.txt"});
  EXPECT_EQ(both.exit_status, 65);
  EXPECT_EQ(both.out, a_out + b_out + a_out);
  EXPECT_EQ(both.err,
            "quilmeran-grid: b.txt:3: no longitude and latitude in columns 1 and 2: \"bad\"\n"
            "quilmeran-grid: 1 line of b.txt had no longitude and latitude in columns 1 and 2"
            " and got the no-value text\n");

  // -o replaces a file whole and keeps its mode; a failure leaves it as it was.
  folder.write("out.txt", "old\n");
  ::chmod((folder.path() / "out.txt").c_str(), 0640);
  CommandResult r = sample(folder, {"grid.txt", "a.txt", "-o", "out.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(folder.read("out.txt"), a_out);
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() / "out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  folder.write("out.txt", "old\n");
  r = sample(folder, {"grid.txt", "a.txt", "absent.txt", "-o", "out.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "quilmeran-grid: error: absent.txt: cannot be read: No such file or directory\n");
  EXPECT_EQ(folder.read("out.txt"), "old\n");
  r = sample(folder, {"absent-grid.txt", "a.txt", "-o", "out.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(folder.read("out.txt"), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            4);  // no temporary left beside grid, a, b and out
}

// A raster's values come exactly as stored: the same values as the text
// grid of its 32-bit values widened, each written in full.
TEST(Sample, RastersReadDirectly) {
  TempFolder folder;
  std::string widened = "50 51 10 11.5 0.5 0.5\n";
  for (std::size_t k = 0; k < NODE_VALUES.size(); ++k) {
    char v[40];
    std::snprintf(v, sizeof v, "%.17g", static_cast<double>(NODE_VALUES[k]));
    widened += NODE_VALUES[k] == NODATA ? std::string("-999.99") : std::string(v);
    widened += (k + 1) % COLS == 0 ? "\n" : " ";
  }
  folder.write("widened.txt", widened);
  folder.write("points.txt", "10 51\n10 50\n11 50.5\n10.25 50.75\n10 50.25\n10.1 50.9\n");
  const CommandResult text = sample(folder, {"widened.txt", "points.txt"});
  ASSERT_EQ(text.exit_status, 0) << text.err;
  EXPECT_EQ(text.out.substr(0, 26), "10 51 1.5\n10 50 9.98999977");
  EXPECT_NE(text.out.find("\n11 50.5 NaN\n"), std::string::npos) << text.out;
  for (const std::string driver : {"GTiff", "netCDF", "GTX"}) {
    const std::string name = "grid." + driver;
    if (driver == "GTX") {
      std::vector<float> values = NODE_VALUES;
      for (float& v : values)
        if (v == NODATA) v = -88.8888f;  // GTX's own nodata
      write_gtx(folder.path() / name, 50.0, 10.0, 0.5, 0.5, values, ROWS, COLS);
    } else {
      RasterLayout layout;
      layout.driver = driver;
      if (!write_raster(folder.path() / name, layout)) {
        std::cout << "[ skip ] GDAL has no " << driver << " driver\n";
        continue;
      }
    }
    const CommandResult r = sample(folder, {name, "points.txt"});
    EXPECT_EQ(r.exit_status, 0) << driver << ": " << r.err;
    EXPECT_EQ(r.out, text.out) << driver;
  }
  // A raster that is not a regular latitude/longitude grid is refused.
  RasterLayout projected;
  projected.epsg = 3857;
  ASSERT_TRUE(write_raster(folder.path() / "mercator.tif", projected));
  const CommandResult r = sample(folder, {"mercator.tif", "points.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
}

// Four meridians of 90 degrees cover the globe: the cell between 270 and
// 360 joins the last column to the first.
TEST(Sample, A360DegreeGridAcrossItsSeam) {
  TempFolder folder;
  const std::string text =
      "-90 90 0 270 90 90\n"
      "8 8 8 8\n"
      "1 2 3 4\n"
      "-2 -2 -2 -2\n";
  folder.write("globe.txt", text);
  write_gtx(folder.path() / "globe.gtx", -90.0, 0.0, 90.0, 90.0,
            {8, 8, 8, 8, 1, 2, 3, 4, -2, -2, -2, -2}, 3, 4);
  folder.write("points.txt",
               "315 0\n-45 0\n360 0\n270 0\n337.5 0\n315 90\n315 -90\n0 90\n315 45\n"
               "10 90.000001\n10 -91\n");
  const std::string expected =
      "315 0 2.5\n-45 0 2.5\n360 0 1\n270 0 4\n337.5 0 1.75\n315 90 8\n315 -90 -2\n0 90 8\n"
      "315 45 5.25\n10 90.000001 NaN\n10 -91 NaN\n";
  for (const std::string grid : {"globe.txt", "globe.gtx"}) {
    const CommandResult r = sample(folder, {grid, "points.txt"});
    EXPECT_EQ(r.exit_status, 0) << grid << ": " << r.err;
    EXPECT_EQ(r.out, expected) << grid;
  }
}

// Random points over a grid of random values: the default text reads back
// as the sampled double, --decimals is that double rounded to nearest, and
// bilinear is the classic value wherever the classic gives one.
TEST(Sample, EachMethodsValuesReadBackExactlyAndBilinearsAreTheClassicOnes) {
  TempFolder folder;
  std::uint64_t state = 77;
  const auto uniform = [&state](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::string grid = "-10 10 -20 20 0.5 0.25\n";
  for (int i = 0; i < 41; ++i) {
    for (int j = 0; j < 161; ++j) {
      char v[32];
      std::snprintf(v, sizeof v, "%.5f ", uniform(-100.0, 100.0));
      grid += v;
    }
    grid += "\n";
  }
  folder.write("grid.txt", grid);
  std::vector<std::pair<double, double>> points;
  std::string text;
  for (int k = 0; k < 3000; ++k) {
    const double lon = uniform(-25.0, 25.0);
    const double lat = uniform(-11.0, 11.0);
    points.push_back({lon, lat});
    char line[64];
    std::snprintf(line, sizeof line, "%.17g %.17g\n", lon, lat);
    text += line;
  }
  folder.write("points.txt", text);
  Grid loaded;
  UnitTable units;
  load_model(units, ModelSource{(folder.path() / "grid.txt").string()}, loaded);
  const CellLookup lookup(loaded);

  // Each method's values are the library sampler's, read back exactly;
  // bilinear's are the classic ones wherever the classic gives a value,
  // nearest's the nodes' own.
  const struct {
    std::vector<std::string> options;
    InterpolationSettings settings;
  } methods[] = {
      {{}, {}},
      {{"--method", "nearest"}, {Interpolation::nearest, MissingNodes::none}},
      {{"--method", "biquadratic"}, {Interpolation::biquadratic, MissingNodes::none}},
      {{"--method", "bicubic"}, {Interpolation::bicubic, MissingNodes::none}},
      {{"--missing-nodes", "renormalise"}, {Interpolation::bilinear, MissingNodes::renormalise}},
  };
  for (const auto& m : methods) {
    const GridSampler sampler(loaded, m.settings);
    std::vector<std::string> args = {"grid.txt", "points.txt"};
    args.insert(args.end(), m.options.begin(), m.options.end());
    const CommandResult shortest = sample(folder, args);
    args.insert(args.end(), {"--decimals", "3"});
    const CommandResult fixed = sample(folder, args);
    ASSERT_EQ(shortest.exit_status, 0) << shortest.err;
    std::istringstream s(shortest.out);
    std::istringstream f(fixed.out);
    int classic = 0;
    const std::string name(interpolation_name(m.settings.method));
    for (const auto& [lon, lat] : points) {
      std::string a, b, value, c, d, three;
      ASSERT_TRUE(s >> a >> b >> value);
      ASSERT_TRUE(f >> c >> d >> three);
      const double expected = sampler.sample(lat, lon);
      CellBounds bounds;
      const CellCorners corners = lookup.find_cell_corners(lat, lon, bounds);
      if (m.settings.method == Interpolation::bilinear && !has_missing_corner(corners)) {
        ++classic;
        EXPECT_EQ(expected, interpolate_bilinear(lat, lon, bounds, corners)) << lat << " " << lon;
      }
      if (m.settings.method == Interpolation::nearest && !std::isnan(expected)) {
        const auto row = nearest_int((lat - loaded.lat1) / loaded.dlat);
        const auto column = nearest_int((lon - loaded.lon1) / loaded.dlon);
        EXPECT_EQ(expected, loaded.value(loaded.nrow - row, column + 1)) << lat << " " << lon;
      }
      if (std::isnan(expected)) {
        EXPECT_EQ(value, "NaN") << name;
        continue;
      }
      double back = 0.0;
      std::from_chars(value.data(), value.data() + value.size(), back);
      EXPECT_EQ(back, expected) << name << " " << value;
      char rounded[64];
      std::snprintf(rounded, sizeof rounded, "%.3f", expected);
      EXPECT_EQ(three, rounded) << name;
    }
    if (m.settings.method == Interpolation::bilinear) {
      EXPECT_GT(classic, 1800);
    }
  }
}

// A grid moved onto large pages keeps every value, whatever the system
// gives; a small one is not moved.
TEST(Sample, LargePagesKeepEveryValue) {
  for (const std::int32_t side : {2100, 100}) {
    Grid grid;
    grid.nrow = side;
    grid.ncol = side + 7;
    const std::size_t count = static_cast<std::size_t>(grid.nrow) * static_cast<std::size_t>(grid.ncol);
    grid.values = allocate_grid_values(count);
    ASSERT_TRUE(grid.values);
    for (std::size_t k = 0; k < count; ++k) grid.values[k] = static_cast<double>(k) * 0.5;
    const double* before = grid.values.get();
    {
      const LargePageValues moved(grid);
      if (side == 100) {
        EXPECT_EQ(grid.values.get(), before);
      }
      std::size_t wrong = 0;
      for (std::size_t k = 0; k < count; ++k) wrong += grid.values[k] != static_cast<double>(k) * 0.5;
      EXPECT_EQ(wrong, 0u) << side;
    }
    if (side == 100) {
      EXPECT_TRUE(grid.values);
    }
  }
}

// The same bytes whatever the block size (every place of a line is a cut
// somewhere) and on one core or many, from a file and from a pipe.
TEST(Sample, SameBytesOnOneCoreAndManyWhereverBlocksAreCut) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  std::string points = "# a file of every kind of line\r\nlon,lat,note\r\n\n";
  for (int k = 0; k < 6; ++k) {
    points += "10.25,50.75,a\r\n  11.5\t50  \nbad line " + std::to_string(k) + "\n";
    points += "   \n# comment\n10,51," + std::string(static_cast<std::size_t>(k * 7), 'x') + "\n";
  }
  points += "10.5 50";  // no line end
  folder.write("points.txt", points);
  const CommandResult reference = sample(folder, {"grid.txt", "points.txt", "--crlf"});
  ASSERT_EQ(reference.exit_status, 65);
  std::string piped_err = reference.err;
  for (std::size_t at; (at = piped_err.find("points.txt")) != std::string::npos;)
    piped_err.replace(at, 10, "standard input");
  const std::string one = "taskset -c " + std::to_string(first_processor());
  for (int bytes = 1; bytes <= 48; ++bytes) {
    const std::string env = "QUILMERAN_SAMPLE_BLOCK_BYTES=" + std::to_string(bytes);
    for (const std::string& cores : {std::string(), one}) {
      const std::string command = env + " " + cores + " " + shell_quoted(QUILMERAN_GRID_EXE) +
                                  " sample grid.txt --crlf";
      const CommandResult file = run_command(command + " points.txt", folder.path());
      const CommandResult pipe = run_command("cat points.txt | " + command, folder.path());
      for (const CommandResult* r : {&file, &pipe}) {
        EXPECT_EQ(r->out, reference.out) << bytes << " bytes " << cores;
        EXPECT_EQ(r->exit_status, 65);
      }
      EXPECT_EQ(file.err, reference.err) << bytes << " bytes " << cores;
      EXPECT_EQ(pipe.err, piped_err) << bytes;
    }
  }
}

}  // namespace
}  // namespace quilmeran::testing
