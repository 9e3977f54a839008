// quilmeran-report: the summary of a result file unit by unit, and the page
// end to end through the real executables and a real browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "app/result_record.hpp"
#include "page_checks.hpp"
#include "report/colour_scale.hpp"
#include "report/graticule.hpp"
#include "report/html_page.hpp"
#include "report/line_file.hpp"
#include "report/markup.hpp"
#include "report/percentiles.hpp"
#include "report/result_file.hpp"
#include "report/summary.hpp"
#include "report/svg_map.hpp"
#include "result_records.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"
#include "io/edit_format.hpp"
#include "runtime/command_failure.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;
using namespace quilmeran::report;

const fs::path SOURCE = QUILMERAN_SOURCE_DIR;
const std::string REPORT = QUILMERAN_REPORT_EXE;
std::string records_of(std::initializer_list<double> differences) {
  std::string text;
  std::int32_t id = 0;
  for (double d : differences) {
    ++id;
    text += d == NO_VALUE ? record(id, 50.0 + 0.1 * id, 10.0, 1040.0, NO_VALUE)
                          : record(id, 50.0 + 0.1 * id, 10.0, d);
  }
  return text;
}

ResultSummary summary_of(const std::string& text) {
  TempFolder dir;
  return summarize_result_file(dir.write("r.txt", text).string());
}

// Known sets, worked out by hand: percentiles interpolate between the ranks
// p (n - 1) brackets, the median absolute deviation is unscaled, and a
// record without a grid value (NO_VALUE) stays out as in the program.
TEST(ReportSummary, StatisticsPercentilesAndOutliersOfKnownSets) {
  struct Case {
    const char* name;
    std::string records;
    std::string values_line;  // as the program prints it
    double median, p05, p95, mad;
    std::int64_t without;
    std::vector<std::int32_t> outlier_ids;  // largest first
  } cases[] = {
      {"three", records_of({0.1, 0.2, 0.6}),
       "       3     0.100     0.600     0.300     0.265     0.370", 0.2, 0.11, 0.56, 0.1, 0,
       {3, 2, 1}},
      {"one negative", records_of({-0.25}),
       "       1    -0.250    -0.250    -0.250     0.000     0.250", -0.25, -0.25, -0.25, 0.0, 0,
       {1}},
      // d = 1, -2, 3, 4: sorted -2 1 3 4; |d - 2| = 1 4 1 2.
      {"one without a grid value", records_of({1.0, -2.0, NO_VALUE, 3.0, 4.0}),
       "       4    -2.000     4.000     1.500     2.646     2.739", 2.0, -1.55, 3.85, 1.5, 1,
       {5, 4, 2, 1}},
      // Equal differences: the variance rounds below zero and sig shows 0.
      {"equal", records_of({0.003, 0.003, 0.003}),
       "       3     0.003     0.003     0.003     0.000     0.003", 0.003, 0.003, 0.003, 0.0, 0,
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResultSummary s = summary_of(c.records);
    EXPECT_EQ(s.statistics_lines[0], " Statistics of geoid differences ");
    EXPECT_EQ(s.statistics_lines[2], c.values_line);
    EXPECT_DOUBLE_EQ(s.quantiles.median, c.median);
    EXPECT_DOUBLE_EQ(s.quantiles.p05, c.p05);
    EXPECT_DOUBLE_EQ(s.quantiles.p95, c.p95);
    EXPECT_DOUBLE_EQ(s.quantiles.mad, c.mad);
    EXPECT_EQ(s.without_grid_value, c.without);
    std::vector<std::int32_t> ids;
    for (const Outlier& o : s.outliers) ids.push_back(std::stoi(std::string(result_field_text(o.record, ID))));
    EXPECT_EQ(ids, c.outlier_ids);
  }
}

// Twenty of twenty-three kept; among equal sizes the earlier record first.
TEST(ReportSummary, TheTwentyLargestInOrderWithTiesByLine) {
  std::string text;
  for (std::int32_t id = 1; id <= 22; ++id) text += record(id, 50.0, 10.0, id % 2 ? 0.5 : -0.5);
  text += record(23, 50.0, 10.0, -0.7);
  const ResultSummary s = summary_of(text);
  ASSERT_EQ(s.outliers.size(), OUTLIER_COUNT);
  EXPECT_EQ(s.outliers[0].line, 23);
  for (std::size_t i = 1; i < OUTLIER_COUNT; ++i) EXPECT_EQ(s.outliers[i].line, std::int64_t(i));
}

// Forms the program's read-back accepts can hold values far beyond any
// the program writes: a position off any map is counted and not drawn, a
// far difference falls outside the histogram, and the page is made.
TEST(ReportSummary, FarOffValuesStayOffTheMapAndTheHistogram) {
  const std::string good = record(1, 50.0, 10.0, 0.1);
  const std::string far_position = good.substr(0, 6) + "      1.0E+80" + good.substr(19);
  const std::string far_difference = record(3, 51.0, 11.0, 0.2).substr(0, 43) + " 1.0E+50" + good.substr(51);
  const std::string beyond_pole = record(4, 90.5, 10.0, 0.1);
  const ResultSummary s = summary_of(good + far_position + far_difference + beyond_pole);
  EXPECT_EQ(s.records, 4);
  EXPECT_EQ(s.off_map, 2);
  EXPECT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.histogram.above, 1);
  PageSource source;
  const std::string page = html_page(s, source);
  EXPECT_NE(page.find("2 records lie off any map and are not drawn"), std::string::npos);
}

TEST(ReportQuantiles, InterpolateBetweenRanksWhateverTheOrder) {
  std::vector<double> v = {4.0, 1.0, 3.0, 2.0};
  const double p[] = {0.0, 0.25, 0.5, 1.0};
  EXPECT_EQ(quantiles(v, p), (std::vector<double>{1.0, 1.75, 2.5, 4.0}));
  std::vector<double> none;
  EXPECT_TRUE(std::isnan(quantiles(none, p)[1]));
}

// The fast reading of fields as the program writes them gives exactly the
// double of the general conversion, which the program's statistics use.
TEST(ReportResultFile, FieldsReadAsTheProgramReadsThemBack) {
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> angle(-999.0, 9999.0), small(-999.0, 9999.0);
  std::string text;
  for (std::int32_t id = 0; id < 20000; ++id) {
    const double scale = std::pow(10.0, -static_cast<int>(random() % 4));
    text += format_record(RESULT_RECORD, {id - 10000, angle(random), angle(random) * scale,
                                          small(random) * scale, small(random) * scale,
                                          small(random), small(random) * scale}) +
            "\r\n";
  }
  // Forms the program does not write, which its read-back accepts.
  text += std::string("   -12") + "   -.12345678" + "     +1.5E+01" + "       1234" + "     0.1" +
          "   -.123" + "-999.990" + "\n";
  TempFolder dir;
  ResultFileReader reader;
  reader.open(dir.write("r.txt", text).string());
  ResultRecord r;
  const int decimals[] = {0, 8, 8, 5, 3, 3, 3};
  std::int64_t count = 0;
  while (reader.next(r)) {
    ++count;
    const double got[] = {0.0, r.lat, r.lon, r.height, r.difference, r.observed, r.interpolated};
    std::size_t column = 6;
    for (int f = 1; f < RESULT_FIELD_COUNT; ++f) {
      const int w = f <= 2 ? 13 : f == 3 ? 11 : 8;
      const std::string_view field = reader.text().substr(column, w);
      double want = 0.0;
      ASSERT_EQ(parse_fixed_field(field.data(), field.data() + field.size(), decimals[f], want).status,
                ParseStatus::Ok)
          << reader.text();
      EXPECT_EQ(got[f], want) << reader.text() << " field " << f + 1;
      column += static_cast<std::size_t>(w);
    }
  }
  EXPECT_EQ(count, 20001);
  EXPECT_FALSE(reader.has_grid_value());  // the last record's -999.990
}

TEST(ReportColourScale, ClassesCentredOnZeroReachingTheRobustRange) {
  const ColourScale s = colour_scale_for(-0.005, 0.087);  // 0.087 / 4.5 -> 0.020 a class
  EXPECT_DOUBLE_EQ(s.width(), 0.020);
  EXPECT_DOUBLE_EQ(s.limit(), 0.090);
  EXPECT_EQ(s.class_of(0.0), 4);
  EXPECT_EQ(s.class_of(-10.0), 4);  // -0.010, an edge, belongs to the class above
  EXPECT_EQ(s.class_of(-11.0), 3);
  EXPECT_EQ(s.class_of(10.0), 5);
  EXPECT_EQ(s.class_of(1000.0), 8);  // clipped
  EXPECT_EQ(s.class_of(-1000.0), 0);
  EXPECT_DOUBLE_EQ(colour_scale_for(-0.048, 0.0).width(), 0.012);
  EXPECT_DOUBLE_EQ(colour_scale_for(0.0, 0.0).width(), 0.001);
}

// --range R: nine classes from -R to R, whatever the differences.
TEST(ReportColourScale, AGivenRangeSetsTheClasses) {
  struct Case {
    double range;
    std::vector<std::pair<double, int>> classes;  // thousandths and class
    int decimals;
  } cases[] = {
      // 0.045: classes of 10 thousandths, as an automatic scale would have.
      {0.045, {{-46, 0}, {-45, 0}, {-36, 0}, {-35, 1}, {-6, 3}, {-5, 4}, {0, 4}, {5, 5}, {45, 8}, {999, 8}}, 3},
      // 0.1: classes of 22.2 thousandths; the edges at -77.8 and +77.8.
      {0.1, {{-100, 0}, {-78, 0}, {-77, 1}, {-12, 3}, {-11, 4}, {11, 4}, {12, 5}, {77, 7}, {78, 8}}, 3},
      {0.125, {{-125, 0}, {0, 4}, {125, 8}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const ColourScale s = colour_scale_of_range(c.range);
    EXPECT_TRUE(s.given);
    EXPECT_DOUBLE_EQ(s.limit(), c.range);
    EXPECT_DOUBLE_EQ(s.edge(9), c.range);
    EXPECT_EQ(s.decimals(), c.decimals);
    for (const auto& [m, k] : c.classes) EXPECT_EQ(s.class_of(m), k) << m;
  }
}

// Ticks at the smallest round angle that gives about the count asked for.
TEST(ReportGraticule, TickStepsForTheMapsSize) {
  constexpr std::int64_t M = 60, D = 3600;
  struct Case {
    double low, high;
    int count;
    std::int64_t step;
    std::vector<std::int64_t> values;
  } cases[] = {
      // The example's 10 degrees: 1.8 a tick asked for, 2 degrees given.
      {4.6, 15.4, 6, 2 * D, {6 * D, 8 * D, 10 * D, 12 * D, 14 * D}},
      // The globe and its margins: 45 degrees, both ends of 180 kept.
      {-194.6, 199.6, 11, 45 * D, {-180 * D, -135 * D, -90 * D, -45 * D, 0, 45 * D, 90 * D, 135 * D, 180 * D}},
      {-90.0, 90.0, 7, 30 * D, {-90 * D, -60 * D, -30 * D, 0, 30 * D, 60 * D, 90 * D}},
      // Small maps: minutes, then seconds.
      {47.0, 47.5, 5, 10 * M, {47 * D, 47 * D + 10 * M, 47 * D + 20 * M, 47 * D + 30 * M}},
      {10.0, 10.01, 3, 15, {10 * D, 10 * D + 15, 10 * D + 30}},
      // Wider than any step asks for: the largest.
      {-500.0, 500.0, 2, 90 * D, {-450 * D, -360 * D, -270 * D, -180 * D, -90 * D, 0, 90 * D, 180 * D, 270 * D, 360 * D, 450 * D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    const DegreeTicks t = degree_ticks(c.low, c.high, c.count);
    EXPECT_EQ(t.step, c.step);
    EXPECT_EQ(t.values, c.values);
  }
  EXPECT_TRUE(degree_ticks(1.0, 1.0, 4).values.empty());
  EXPECT_TRUE(degree_ticks(0.0, std::nan(""), 4).values.empty());
}

TEST(ReportGraticule, LabelsInDegreesWithTheirHemisphere) {
  constexpr std::int64_t M = 60, D = 3600;
  struct Case {
    std::int64_t seconds;
    Axis axis;
    const char* label;
  } cases[] = {
      {0, Axis::Latitude, "0°"},
      {45 * D, Axis::Latitude, "45°N"},
      {-30 * D, Axis::Latitude, "30°S"},
      {0, Axis::Longitude, "0°"},
      {10 * D, Axis::Longitude, "10°E"},
      {-120 * D, Axis::Longitude, "120°W"},
      {180 * D, Axis::Longitude, "180°"},
      {-180 * D, Axis::Longitude, "180°"},
      // Beyond the antimeridian: the same meridian by its usual name.
      {185 * D, Axis::Longitude, "175°W"},
      {360 * D, Axis::Longitude, "0°"},
      {-190 * D, Axis::Longitude, "170°E"},
      {10 * D + 30 * M, Axis::Longitude, "10°30′E"},
      {10 * D + 15, Axis::Longitude, "10°00′15″E"},
      {-(47 * D + 5 * M + 30), Axis::Latitude, "47°05′30″S"},
  };
  for (const Case& c : cases) EXPECT_EQ(degree_label(c.seconds, c.axis), c.label) << c.seconds;
}

// Lines files as the usual tools write them: '>' headers, '#' comments,
// blanks, tabs or commas between the columns, more columns after two.
TEST(ReportLines, SegmentsOfReadableFiles) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<double> lon, lat;
  } cases[] = {
      {"two segments", "# coast\n> -L1\n10 50\n11.5 50.25\n>\n12 51\n13 52\n", {0, 2},
       {10, 11.5, 12, 13}, {50, 50.25, 51, 52}},
      {"before any header, CR LF, tabs and commas", "\t1\t2\r\n3,4,99\r\n\r\n  # note\n5  6 x y\n",
       {0}, {1, 3, 5}, {2, 4, 6}},
      {"empty segments dropped", ">\n>\n>\n-170 -90\n>\n", {0}, {-170}, {-90}},
      {"signs and exponents", "+1e1 -4.5E1\n370 +90", {0}, {10, 370}, {-45, 90}},
      {"nothing", "", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Polylines lines = parse_lines(c.text, "l.txt");
    EXPECT_EQ(lines.starts, c.starts);
    EXPECT_EQ(lines.lon, c.lon);
    EXPECT_EQ(lines.lat, c.lat);
  }
}

TEST(ReportLines, ABadLineIsNamedWithItsFileAndNumber) {
  struct Case {
    std::string text;
    std::string failure;
  } cases[] = {
      {"10 50\n11\n", "l.txt, line 2: not a longitude and a latitude: '11'"},
      {"> a\n10 fifty\n", "l.txt, line 2: not a longitude and a latitude: '10 fifty'"},
      {"10 50\n\n10 95\n", "l.txt, line 3: a latitude beyond 90 degrees: '10 95'"},
      {"nan 50\n", "l.txt, line 1: not a longitude and a latitude: 'nan 50'"},
      {"10 inf\n", "l.txt, line 1: not a longitude and a latitude: '10 inf'"},
      {"10 1e999\n", "l.txt, line 1: not a longitude and a latitude: '10 1e999'"},
      {"10.5.5 50\n", "l.txt, line 1: not a longitude and a latitude: '10.5.5 50'"},
      {"10 50\xff\n", "l.txt, line 1: not a longitude and a latitude: '10 50?'"},
      {"10:30 50\n", "l.txt, line 1: not a longitude and a latitude: '10:30 50'"},
      {std::string(100, '9') + " 95\n",
       "l.txt, line 1: a latitude beyond 90 degrees: '" + std::string(80, '9') + "...'"},
  };
  for (const Case& c : cases) {
    std::string failure;
    try {
      static_cast<void>(parse_lines(c.text, "l.txt"));
    } catch (const CommandFailure& refused) {
      failure = refused.what();
    }
    EXPECT_EQ(failure, c.failure) << c.text;
  }
}

// On a map of 0..10 E by 5 S..5 N the plot has 50 pixels a degree: marks
// of 7 pixels (5 above 2,000 points) take squares of 0.14 degrees (0.1),
// and the smallest cells for 200 a side are of 0.05 degrees, so 5'.
TEST(ReportBinning, BinnedOnlyWhereMarksWouldOverlap) {
  const MapExtent extent{-5.0, 5.0, 0.0, 10.0};
  auto point = [](double lat, double lon, bool value = true) {
    return MapPoint{static_cast<float>(lat), static_cast<float>(lon), 0, value};
  };
  struct Case {
    const char* name;
    std::vector<MapPoint> points;
    bool binned;
    double shared;
    std::int64_t cell, cells, cross_cell;
  } cases[] = {
      {"none", {}, false, 0.0, 0, 0, 0},
      {"a hundred a degree apart", {}, false, 0.0, 0, 0, 0},
      // Two of twenty on one place: 10 %, not above it.
      {"at the limit", {}, false, 0.1, 0, 0, 0},
      // Two of ten: binned; 5' to 1 degree hold 9 cells, 2 degrees 5, and
      // 5 degrees 2 cells of 5 points each.
      {"above it", {}, true, 0.2, 5 * 3600, 2, 5 * 3600},
      // Five on one place fill the smallest cell; crosses take 10'.
      {"five on one place", {}, true, 1.0, 5 * 60, 1, 10 * 60},
      // Three on one place: no cell holds four, so each point is drawn.
      {"three on one place", {}, false, 1.0, 0, 0, 0},
      // 40,000 on a lattice of 0.05 degrees, 4 a mark: 5' cells hold 2.8
      // points each, 10' cells 11.1.
      {"dense", {}, true, 1.0, 10 * 60, 3600, 10 * 60},
  };
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) cases[1].points.push_back(point(-4.5 + j, 0.5 + i));
  for (int i = 0; i < 19; ++i) cases[2].points.push_back(point(i % 2 ? 2.0 : -2.0, 0.5 * i));
  cases[2].points.push_back(cases[2].points[7]);
  for (int i = 0; i < 9; ++i) cases[3].points.push_back(point(0.5, 0.5 + i));
  cases[3].points.push_back(point(0.5, 0.5, false));
  cases[4].points.assign(5, point(1.1, 3.3));
  cases[5].points.assign(3, point(1.1, 3.3, false));
  for (int i = 0; i < 200; ++i)
    for (int j = 0; j < 200; ++j) cases[6].points.push_back(point(-4.975 + 0.05 * j, 0.025 + 0.05 * i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Binning b = binning_for(c.points, extent);
    EXPECT_EQ(b.binned, c.binned);
    EXPECT_DOUBLE_EQ(b.shared, c.shared);
    EXPECT_EQ(b.cell, c.cell);
    EXPECT_EQ(b.cells, c.cells);
    EXPECT_EQ(b.cross_cell, c.cross_cell);
  }
}

// The page lists the first 50 points without a grid value, then their count.
TEST(ReportSummary, ThePointsWithoutAGridValueListedInOrder) {
  std::string text;
  for (std::int32_t id = 1; id <= 60; ++id)
    text += id % 8 == 0 ? record(id, 50.0, 10.0, 0.01) : record(id, 50.0 + 0.01 * id, -10.0, 1040.0, NO_VALUE);
  const ResultSummary s = summary_of(text);
  EXPECT_EQ(s.without_grid_value, 53);
  ASSERT_EQ(s.without_value_listed.size(), WITHOUT_VALUE_LISTED);
  EXPECT_EQ(s.without_value_listed[0].line, 1);
  EXPECT_EQ(s.without_value_listed[7].line, 9);  // line 8 has a value
  EXPECT_EQ(s.without_value_listed[49].line, 57);
  EXPECT_EQ(result_field_text(s.without_value_listed[49].record, ID), "57");
  EXPECT_EQ(result_field_text(s.without_value_listed[49].record, LAT), "50.57000000");
  EXPECT_TRUE(summary_of(records_of({0.1, 0.2})).without_value_listed.empty());
}

// Every page is well-formed UTF-8 whatever the bytes of the names in it.
TEST(ReportMarkup, EscapedTextIsWellFormedUtf8) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"a&b<c>\"'", "a&amp;b&lt;c&gt;&quot;&#39;"},
      {"A\xff", "A\\xFF"},
      {"M\xc3\xbcnchen \xe2\x82\xac \xf0\x9d\x84\x9e", "M\xc3\xbcnchen \xe2\x82\xac \xf0\x9d\x84\x9e"},
      {"cut \xc3", "cut \\xC3"},
      {"\xe2\x82x", "\\xE2\\x82x"},
      {"overlong \xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf", "overlong \\xC0\\xAF \\xE0\\x80\\xAF \\xF0\\x80\\x80\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"not characters \xef\xbf\xbe\xef\xbf\xbf", "not characters \\xEF\\xBF\\xBE\\xEF\\xBF\\xBF"},
      {"beyond \xf4\x90\x80\x80 \xf5", "beyond \\xF4\\x90\\x80\\x80 \\xF5"},
      {"lone \x80 continuation", "lone \\x80 continuation"},
      {std::string("controls \x01\t\x1f\n", 13), "controls \\x01\t\\x1F\n"},
      {"largest \xf4\x8f\xbf\xbf", "largest \xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.text;
}

// The command on real files.
CommandResult report(const TempFolder& dir, const std::string& args) {
  return run_command(shell_quoted(REPORT) + " " + args, dir.path());
}

// Every file of a folder, by name.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(ReportCommand, ABadResultFileGivesOneLineAndWritesNothing) {
  const std::string good = record(1, 50.0, 10.0, 0.1);
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {good + good.substr(1), "r.txt, line 2: the record has 66 characters, not 67"},
      {good.substr(0, 43) + "  1.2x4 " + good.substr(51),
       "r.txt, line 1: field 5 (difference, columns 44-51) is not a number: '  1.2x4 '"},
      {good + good.substr(0, 6) + "*************" + good.substr(19),
       "r.txt, line 2: field 2 (latitude, columns 7-19) is not a number: '*************'"},
      {"   abc" + good.substr(6), "r.txt, line 1: field 1 (id, columns 1-6) is not a number: '   abc'"},
      {good + "\n" + good, "r.txt, line 2: the record has 0 characters, not 67"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    dir.write("r.txt", c.text);
    dir.write("old.html", "an older page");
    const CommandResult r = report(dir, "r.txt -o old.html");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "quilmeran-report: " + c.message + "\n");
    EXPECT_EQ(dir.read("old.html"), "an older page");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"r.txt", "old.html"}));
  }
  TempFolder dir;
  const CommandResult missing = report(dir, "none.txt");
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "quilmeran-report: none.txt: No such file or directory\n");
  dir.write("r.txt", good);
  const CommandResult same = report(dir, "r.txt -o r.txt");
  EXPECT_EQ(same.exit_status, 1);
  EXPECT_EQ(same.err, "quilmeran-report: r.txt: the page would replace the result file\n");
  EXPECT_EQ(dir.read("r.txt"), good);
  dir.write("g.txt", "50 51 10 x");
  const CommandResult grid = report(dir, "r.txt --grid g.txt");
  EXPECT_EQ(grid.exit_status, 1);
  EXPECT_NE(grid.err.find("quilmeran-report: g.txt: the grid header cannot be read: "), std::string::npos)
      << grid.err;
  EXPECT_FALSE(dir.exists("r.html"));
}

TEST(ReportCommand, ABadLinesFileGivesOneLineAndWritesNothing) {
  TempFolder dir;
  dir.write("r.txt", record(1, 50.0, 10.0, 0.1));
  dir.write("old.html", "an older page");
  dir.write("coast.txt", "> a coast\n10 50\n10.5 50.5\n> a border\n11 fifty\n");
  const CommandResult bad = report(dir, "r.txt --lines coast.txt -o old.html");
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err, "quilmeran-report: coast.txt, line 5: not a longitude and a latitude: '11 fifty'\n");
  const CommandResult missing = report(dir, "r.txt --lines none.txt -o old.html");
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "quilmeran-report: none.txt: No such file or directory\n");
  const CommandResult same = report(dir, "r.txt --lines coast.txt -o coast.txt");
  EXPECT_EQ(same.exit_status, 1);
  EXPECT_EQ(same.err, "quilmeran-report: coast.txt: the page would replace the lines file\n");
  EXPECT_EQ(dir.read("old.html"), "an older page");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"r.txt", "old.html", "coast.txt"}));
}

TEST(ReportCommand, AWrongCommandLineGivesStatusTwo) {
  TempFolder dir;
  for (const char* args : {"", "-x r.txt", "r.txt s.txt t.txt", "r.txt -o", "r.txt --grid", "r.txt --lines",
                           "r.txt --range", "r.txt --range 0", "r.txt --range 0.0009", "r.txt --range nan",
                           "r.txt --range 1x", "r.txt --range=0", "--title", "-o p.html", "r.txt --fit 2",
                           "r.txt --fit", "r.txt --fit al", "r.txt --fit 1x", "r.txt --outlier-k 0",
                           "r.txt --outlier-k -1", "r.txt --outlier-k inf", "r.txt --no-page",
                           "r.txt --json ''", "r.txt --json s.json --no-page -o p.html", "r.txt ''"}) {
    const CommandResult r = report(dir, args);
    EXPECT_EQ(r.exit_status, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// The example of examples/, through both programs as a user runs them.
struct ExamplePage {
  TempFolder dir;
  ProgramRun run;
  CommandResult made;
  std::string page;
};

void make_example_page(ExamplePage& e) {
  const fs::path examples = SOURCE / "examples";
  fs::create_directory(e.dir.path() / "examples");
  for (const char* name : {"grid.txt", "points.txt", "answers.txt"})
    fs::copy_file(examples / name, e.dir.path() / "examples" / name);
  e.run = run_program(e.dir.path() / "examples", slurp(examples / "answers.txt"));
  e.made = run_command(shell_quoted(REPORT) + " example-result.txt --grid grid.txt",
                       e.dir.path() / "examples");
  e.page = e.dir.read("examples/example-result.html");
}

// The console's statistics lines, without their line ends.
std::vector<std::string> statistics_on_console(const std::string& out) {
  const std::size_t title = out.find(" Statistics of geoid differences ");
  std::vector<std::string> lines;
  std::size_t at = title;
  while (at != std::string::npos && at < out.size()) {
    const std::size_t end = out.find("\r\n", at);
    lines.push_back(out.substr(at, end - at));
    at = end == std::string::npos ? end : end + 2;
  }
  return lines;
}

TEST(ReportPage, TheExampleShowsTheProgramsStatisticsAndEverySection) {
  ExamplePage e;
  make_example_page(e);
  ASSERT_EQ(e.run.exit_status, 0) << e.run.err;
  ASSERT_EQ(e.made.exit_status, 0) << e.made.err;
  EXPECT_EQ(e.made.err, "");
  const std::vector<std::string> lines = statistics_on_console(e.run.out);
  ASSERT_EQ(lines.size(), 3u) << e.run.out;
  EXPECT_NE(e.page.find("<pre>" + lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n</pre>"),
            std::string::npos);
  for (const char* text : {"33 records, 5 of them without a grid value", "Every point drawn (33)",
                           "5 points have no grid value (drawn as crosses on the map):",
                           "<tr><td>13</td><td>2013</td><td>53.04000000</td><td>13.45000000</td></tr>",
                           "81 rows, 51 columns", "grid extent", "no grid value",
                           "<tr><th>points without a grid value</th><td>5</td></tr>",
                           "The 20 largest differences", "<td>2024</td>", "normal curve"})
    EXPECT_NE(e.page.find(text), std::string::npos) << text;
  // Self-contained: nothing to fetch, nothing to run.
  for (const char* text : {"<script", "src=", "href=", "@import", "url(http"})
    EXPECT_EQ(e.page.find(text), std::string::npos) << text;
  EXPECT_FALSE(e.dir.exists("examples/.example-result.html.XXXXXX"));
}

TEST(ReportPage, SvgPartsAreWellFormedXml) {
  if (!have_program("xmllint")) GTEST_SKIP() << "xmllint is not installed (Debian: libxml2-utils)";
  ExamplePage e;
  make_example_page(e);
  expect_well_formed_svg(e.dir, e.page);
}

TEST(ReportPage, ABrowserShowsTheExamplePage) {
  if (!have_program("chromium")) GTEST_SKIP() << "chromium is not installed (Debian: chromium)";
  ExamplePage e;
  make_example_page(e);
  ASSERT_EQ(e.made.exit_status, 0) << e.made.err;
  const std::string page = (e.dir.path() / "examples" / "example-result.html").string();
  expect_screenshot_shows(e.dir, page);

  const CommandResult dom = chromium(e.dir, "--dump-dom", page);
  const std::vector<std::string> lines = statistics_on_console(e.run.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(dom.out.find(lines[2]), std::string::npos) << dom.err;
  EXPECT_NE(dom.out.find("The 20 largest differences"), std::string::npos);
}

// The example with the user's lines, one of them across the map's edge and
// one a turn east of it, and with a range given: both pages open in the
// browser and their drawings are well-formed.
TEST(ReportPage, LinesAndAGivenRangeOpenInABrowser) {
  ExamplePage e;
  make_example_page(e);
  ASSERT_EQ(e.run.exit_status, 0) << e.run.err;
  e.dir.write("examples/coast.txt",
              "# a border\n> one\n6 47.5\n9.6 47.5\n13 47.5\n> across the edge\n3 50\n20 50.5\n"
              "> a turn east\n369 49\n371 52\n");
  const fs::path examples = e.dir.path() / "examples";
  const CommandResult lines = run_command(
      shell_quoted(REPORT) + " example-result.txt --grid grid.txt --lines coast.txt -o lines.html", examples);
  ASSERT_EQ(lines.exit_status, 0) << lines.err;
  const CommandResult range =
      run_command(shell_quoted(REPORT) + " example-result.txt --range 0.05 -o range.html", examples);
  ASSERT_EQ(range.exit_status, 0) << range.err;
  const std::string with_lines = e.dir.read("examples/lines.html");
  const std::string with_range = e.dir.read("examples/range.html");
  EXPECT_NE(with_lines.find("Lines from <b>coast.txt</b>: 3 segments, 7 points."), std::string::npos);
  EXPECT_NE(with_lines.find("clip-path=\"url(#plot)\" fill=\"none\" stroke=\"#222\""), std::string::npos);
  EXPECT_NE(with_lines.find(">lines given</text>"), std::string::npos);
  EXPECT_NE(with_range.find("Colours from &#8722;0.050 to 0.050 in nine classes centred on zero: the "
                            "range given (--range)"),
            std::string::npos);
  EXPECT_NE(with_range.find(">-0.050 to -0.039</text>"), std::string::npos);
  for (const std::string* page : {&with_lines, &with_range}) {
    SCOPED_TRACE(page == &with_lines ? "lines" : "range");
    if (have_program("xmllint")) expect_well_formed_svg(e.dir, *page);
    if (have_program("chromium"))
      expect_screenshot_shows(e.dir, (examples / (page == &with_lines ? "lines.html" : "range.html")).string());
  }
}

// A name of bytes that are not UTF-8 is shown escaped in a page that stays
// UTF-8 throughout.
TEST(ReportPage, ANameThatIsNotUtf8IsShownEscaped) {
  TempFolder dir;
  dir.write("r\xff.txt", records_of({0.1, 0.2, NO_VALUE}));
  const CommandResult r = report(dir, shell_quoted("r\xff.txt"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string page = dir.read("r\xff.html");
  EXPECT_NE(page.find("<title>Differences of r\\xFF.txt</title>"), std::string::npos);
  EXPECT_NE(page.find("Result file <b>r\\xFF.txt</b>"), std::string::npos);
  EXPECT_EQ(page.find('\xff'), std::string::npos);
  if (!have_program("iconv")) GTEST_SKIP() << "iconv is not installed";
  const CommandResult check = run_command("iconv -f UTF-8 -t UTF-8 " + shell_quoted("r\xff.html"), dir.path());
  EXPECT_EQ(check.exit_status, 0) << check.err;
}

// Many points: the map is binned, and the page stays small even where the
// colour changes from every cell to the next and every cell holds a point
// without a grid value: each of 180 x 185 cells of 1 degree holds 8
// points, 7 of random differences. The crosses take cells of 5 degrees, as
// a cross is wider than 1 degree of this map.
TEST(ReportPage, ABigFileGetsABinnedMapAndASmallPage) {
  TempFolder dir;
  {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> thousandths(-120, 120);
    std::string text;
    std::int32_t id = 0;
    for (int copy = 0; copy < 8; ++copy)
      for (int i = 0; i < 180; ++i)
        for (int j = 0; j < 185; ++j) {
          const double lat = -89.95 + i + 0.1 * copy, lon = 10.0 + j + 0.1 * copy;
          ++id;
          text += copy == 0 ? record(id % 900000, lat, lon, 1040.0, NO_VALUE)
                            : record(id % 900000, lat, lon, thousandths(random) / 1000.0);
        }
    dir.write("big.txt", text);
  }
  const CommandResult r = report(dir, "big.txt --title 'A <big> one'");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string page = dir.read("big.html");
  EXPECT_LT(page.size(), 2u * 1000 * 1000);
  for (const char* text :
       {"Binned, because 100% of the 266,400 points would share the place of their mark",
        "each cell of 1° by 1° shows the mean difference", "each cell of 5° by 5° that holds points without",
        "33,300 cells, 8.0 points a cell", "266,400 records, 33,300 of them without a grid value",
        "<h1>A &lt;big&gt; one</h1>", "; the first 50:", "And 33,250 more, 33,300 in all."})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  EXPECT_EQ(page.find("<circle"), std::string::npos);
}

TEST(ReportManualPage, RendersWithoutWarningsAndNamesEveryOption) {
  if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
  TempFolder dir;
  const std::string man = shell_quoted((SOURCE / "doc" / "quilmeran-report.1").string());
  const CommandResult warnings = run_command("groff -ww -man -z " + man, dir.path());
  EXPECT_EQ(warnings.exit_status, 0);
  EXPECT_EQ(warnings.err, "");
  const CommandResult text = run_command("groff -man -Tascii -P-cbou " + man, dir.path());
  for (const char* word : {"-o", "--grid", "--lines", "--range", "--title", "--fit", "--outlier-k", "--json",
                           "--no-page", "-h, --help", "-V, --version", "EXIT STATUS", "LINES FILES", "gmt coast",
                           "2 MB", "TWO MODELS", "THE SUMMARY FOR SCRIPTS", "without_outliers"})
    EXPECT_NE(text.out.find(word), std::string::npos) << word;
}

// The page's GMT example, as it stands, makes a lines file of coastlines
// and borders that a page of the example takes.
TEST(ReportManualPage, ItsGmtExampleMakesTheLinesOfAPage) {
  if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
  if (!have_program("gmt")) GTEST_SKIP() << "gmt is not installed (Debian: gmt)";
  ExamplePage e;
  make_example_page(e);
  ASSERT_EQ(e.made.exit_status, 0) << e.made.err;
  const CommandResult text = run_command(
      "groff -man -Tascii -P-cbou -rLL=2000n " +
          shell_quoted((SOURCE / "doc" / "quilmeran-report.1").string()),
      e.dir.path());
  std::istringstream page(text.out);
  int calls = 0;
  for (std::string line; std::getline(page, line);) {
    const std::size_t at = line.find("gmt coast ");
    if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
    ++calls;
    const CommandResult gmt = run_command(line.substr(at), e.dir.path());
    EXPECT_EQ(gmt.exit_status, 0) << line << "\n" << gmt.err;
  }
  EXPECT_EQ(calls, 2);
  const std::string lines = e.dir.read("coast.txt");
  EXPECT_NE(lines.find("> Shore Bin"), std::string::npos);
  EXPECT_NE(lines.find("> Border Bin"), std::string::npos);
  const CommandResult made = run_command(
      shell_quoted(REPORT) + " examples/example-result.txt --grid examples/grid.txt --lines coast.txt",
      e.dir.path());
  EXPECT_EQ(made.exit_status, 0) << made.err;
  EXPECT_NE(e.dir.read("examples/example-result.html").find("Lines from <b>coast.txt</b>"),
            std::string::npos);
}

}  // namespace
}  // namespace quilmeran::testing
