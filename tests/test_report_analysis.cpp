// quilmeran-report's analysis after the statistics: least squares, the
// fitted surfaces, the outliers, two files of the same points and the
// summary for scripts; unit by unit, and end to end through the command,
// numpy, Python's json, xmllint and a real browser.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>

#include "app/result_record.hpp"
#include "app/statistics.hpp"
#include "io/edit_format.hpp"
#include "page_checks.hpp"
#include "report/json_summary.hpp"
#include "report/least_squares.hpp"
#include "report/markup.hpp"
#include "report/outliers.hpp"
#include "report/page_text.hpp"
#include "report/scale.hpp"
#include "report/surface_fits.hpp"
#include "result_records.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;
using namespace quilmeran::report;

const fs::path SOURCE = QUILMERAN_SOURCE_DIR;
const std::string REPORT = QUILMERAN_REPORT_EXE;

void expect_relative(double got, double want, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tolerance * std::fabs(want)) << what << ": " << got << " against " << want;
}

// min |A x - b| for A = [1 0; 1 1; 1 2], b = (1, 2, 4), by hand: the normal
// equations [3 3; 3 5] x = (7, 10) give x = (5/6, 3/2); r = (1/6, -1/3,
// 1/6), r^T r = 1/6 over n - u = 1; (A^T A)^-1 has the diagonal 5/6, 1/2;
// the eigenvalues of A^T A are 4 +- sqrt(10). The same rows 400 times over
// go through many blocks and give the same x, variances 400 times smaller.
TEST(ReportLeastSquares, ASmallProblemSolvedByHand) {
  for (int copies : {1, 400}) {
    SCOPED_TRACE(copies);
    LeastSquares ls(2);
    const double rows[3][2] = {{1, 0}, {1, 1}, {1, 2}};
    const double b[3] = {1, 2, 4};
    for (int c = 0; c < copies; ++c)
      for (int i = 0; i < 3; ++i) ls.add(rows[i], b[i]);
    EXPECT_EQ(ls.rows(), std::size_t(3 * copies));
    expect_relative(ls.condition(), std::sqrt((4 + std::sqrt(10.0)) / (4 - std::sqrt(10.0))), 1e-14, "condition");
    const LeastSquaresSolution s = ls.solve();
    ASSERT_TRUE(s.solved);
    expect_relative(s.x[0], 5.0 / 6.0, 1e-13, "a0");
    expect_relative(s.x[1], 1.5, 1e-13, "a1");
    expect_relative(s.variances[0], 5.0 / 6.0 / copies, 1e-13, "variance of a0");
    expect_relative(s.variances[1], 0.5 / copies, 1e-13, "variance of a1");
  }
  // Blocks reduced apart and joined solve the problem of all their rows.
  LeastSquares first(2), second(2), joined(2);
  const double rows[3][2] = {{1, 0}, {1, 1}, {1, 2}};
  first.add(rows[0], 1);
  second.add(rows[1], 2);
  second.add(rows[2], 4);
  joined.add_reduced(first);
  joined.add_reduced(second);
  EXPECT_EQ(joined.rows(), 3u);
  const LeastSquaresSolution s = joined.solve();
  ASSERT_TRUE(s.solved);
  expect_relative(s.x[0], 5.0 / 6.0, 1e-14, "joined a0");
  expect_relative(s.variances[1], 0.5, 1e-14, "joined variance of a1");
}

TEST(ReportLeastSquares, SingularValuesOfKnownMatrices) {
  // Rows (3, 0), (4, 5): A^T A = [25 20; 20 25], eigenvalues 45 and 5.
  const std::vector<double> s = singular_values({3, 0, 4, 5}, 2);
  expect_relative(s[0], std::sqrt(45.0), 1e-15, "largest");
  expect_relative(s[1], std::sqrt(5.0), 1e-15, "smallest");
  EXPECT_EQ(singular_values({1, 2, 0, 0}, 2)[1], 0.0);  // rank one
}

AnalysisPoint point(double lat, double lon, double d, std::int64_t line = 1) {
  return {lat, lon, d, line, static_cast<std::int32_t>(line)};
}

// A surface without noise is found again; a set that does not determine a
// model's parameters is refused, with the reason, and the others made.
TEST(ReportSurfaceFits, AnExactSurfaceAndTheRefusals) {
  std::vector<AnalysisPoint> points;
  constexpr double R = M_PI / 180.0;
  for (int i = 0; i < 40; ++i) {
    const double lat = -60.0 + 3.0 * i, lon = -170.0 + 8.5 * i * (i % 3 + 1);
    const double c = std::cos(lat * R);
    points.push_back(point(lat, lon, 0.5 + 0.2 * c * std::cos(lon * R) - 0.1 * c * std::sin(lon * R) +
                                         0.3 * std::sin(lat * R), i + 1));
  }
  const int four[] = {4};
  const SurfaceFits exact = fit_surfaces(points, four, nullptr);
  ASSERT_TRUE(exact.all[0].made) << exact.all[0].reason;
  EXPECT_TRUE(exact.without.empty());
  const double want[] = {0.5, 0.2, -0.1, 0.3};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(exact.all[0].parameters[j], want[j], 1e-13) << j;
  EXPECT_NEAR(exact.all[0].residuals.rms, 0.0, 1e-14);

  const int all[] = {1, 3, 4, 5};
  struct Case {
    const char* name;
    std::vector<AnalysisPoint> points;
    std::vector<std::string> reasons;  // "" where the model is fitted
  } cases[] = {
      {"one point", {point(50, 10, 0.1)},
       {"1 point for 1 parameter: a fit needs more points than parameters",
        "1 point for 3 parameters: a fit needs more points than parameters",
        "1 point for 4 parameters: a fit needs more points than parameters",
        "1 point for 5 parameters: a fit needs more points than parameters"}},
      {"no point", {},
       {"0 points for 1 parameter: a fit needs more points than parameters",
        "0 points for 3 parameters: a fit needs more points than parameters",
        "0 points for 4 parameters: a fit needs more points than parameters",
        "0 points for 5 parameters: a fit needs more points than parameters"}},
      // One meridian: the tilt east has no lever, and on one meridian cos
      // phi sin lambda is a multiple of cos phi cos lambda.
      {"one meridian",
       {point(40, 10, 0.1), point(45, 10, 0.2), point(50, 10, 0.15), point(55, 10, 0.3), point(60, 10, 0.2),
        point(65, 10, 0.4)},
       {"", "the design matrix is singular: the points do not determine the parameters", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> none(c.points.size(), 0);
    const SurfaceFits fits = fit_surfaces(c.points, all, &none);
    ASSERT_EQ(fits.all.size(), 4u);
    ASSERT_EQ(fits.without.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      const SurfaceFit& f = fits.all[k];
      EXPECT_EQ(f.model, all[k]);
      if (c.reasons[k].empty() && !f.made) {
        // Models 4 and 5 on one meridian: refused for their condition.
        EXPECT_NE(f.reason.find("the points do not determine the parameters"), std::string::npos) << f.reason;
        continue;
      }
      if (c.reasons[k].empty()) {
        EXPECT_TRUE(f.made) << f.reason;
      } else {
        EXPECT_FALSE(f.made);
        EXPECT_EQ(f.reason, c.reasons[k]);
      }
      EXPECT_EQ(fits.without[k].reason, f.reason);
    }
  }
}

// The outliers lie more than K x 1.4826 x MAD from the median: a difference
// at exactly that distance is kept, the next double beyond it is not.
TEST(ReportOutliers, TheRuleAtExactlyK) {
  const double k = 2.5, mad = 0.25, median = 0.0;
  const double limit = k * MAD_TO_SIGMA * mad;
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<AnalysisPoint> points = {
      point(1, 1, limit, 1), point(1, 1, std::nextafter(limit, inf), 2), point(1, 1, -limit, 3),
      point(1, 1, std::nextafter(-limit, -inf), 4), point(1, 1, 0.0, 5)};
  const OutlierSet o = find_outliers(points, median, mad, k);
  EXPECT_EQ(o.limit, limit);
  EXPECT_EQ(o.count, 2);
  EXPECT_EQ(o.flags, (std::vector<char>{0, 1, 0, 1, 0}));
  EXPECT_EQ(o.listed, (std::vector<std::size_t>{1, 3}));
  // No spread: every difference but the median's is an outlier.
  EXPECT_EQ(find_outliers(points, 0.0, 0.0, 3.0).count, 4);
}

TEST(ReportJson, NumbersReadBackAsTheSameDouble) {
  for (double v : {0.1, -0.008, 0.040071428571428584, 1e-300, 5e-324, 1.7976931348623157e308, 0.0, -0.0}) {
    const std::string text = json_number(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(json_number(0.1), "0.1");
  EXPECT_EQ(json_number(3.0), "3");
  EXPECT_EQ(json_number(std::nan("")), "null");
  EXPECT_EQ(json_number(-std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(json_string("a\"b\\c\x01\xff\xc3\xa9"), "\"a\\\"b\\\\c\\u0001\\\\xFF\xc3\xa9\"");
}

CommandResult report(const TempFolder& dir, const std::string& args) {
  return run_command(shell_quoted(REPORT) + " " + args, dir.path());
}

// Result records of a smooth field with noise: a global set, or a national
// one of 8 by 9 degrees where the columns of models 4 and 5 are nearly
// dependent.
std::string noisy_records(bool global, int count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> lat(global ? -80.0 : 47.0, global ? 80.0 : 55.0);
  std::uniform_real_distribution<double> lon(global ? -180.0 : 6.0, global ? 180.0 : 15.0);
  std::normal_distribution<double> noise(0.0, 0.01);
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const double p = lat(random), l = lon(random);
    const double d = 0.3 + 0.02 * std::cos(p * M_PI / 180) * std::cos(l * M_PI / 180) + 0.001 * (p - 51) + noise(random);
    text += i % 97 == 0 ? record(i, p, l, 1040.0, NO_VALUE) : record(i, p, l, std::round(d * 1000) / 1000);
  }
  return text;
}

// The Python of Debian (where python3-numpy puts numpy), or the first
// python3 on the path that has it; "" where none has.
std::string python_with_numpy(const TempFolder& dir) {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (run_command(std::string(python) + " -c 'import numpy'", dir.path()).exit_status == 0) return python;
  return "";
}

// The fits of the command against numpy's lstsq on the same records, the
// errors from numpy's SVD of A: (A^T A)^-1 = V S^-2 V^T.
constexpr const char* NUMPY_CHECK = R"(import json, sys
import numpy as np
lat, lon, d = [], [], []
for line in open(sys.argv[1], newline=''):
    rec = line.rstrip('\r\n')
    if float(rec[59:67]) == -999.99:
        continue
    lat.append(float(rec[6:19])); lon.append(float(rec[19:32])); d.append(float(rec[43:51]))
phi, lam, d = np.radians(np.array(lat)), np.radians(np.array(lon)), np.array(d)
cp, sp, cl, sl, one = np.cos(phi), np.sin(phi), np.cos(lam), np.sin(lam), np.ones_like(phi)
columns = {1: [one], 3: [one, phi - phi.mean(), (lam - lam.mean()) * cp], 4: [one, cp * cl, cp * sl, sp],
           5: [one, cp * cl, cp * sl, sp, sp * sp]}
summary = json.load(open(sys.argv[2]))
assert [f['model'] for f in summary['fits']] == [1, 3, 4, 5]
worst = 0.0
for f in summary['fits']:
    A = np.column_stack(columns[f['model']])
    x = np.linalg.lstsq(A, d, rcond=None)[0]
    r = d - A @ x
    s0 = (r @ r) / (len(d) - A.shape[1])
    U, S, Vt = np.linalg.svd(A, full_matrices=False)
    errors = np.sqrt(s0 * np.sum((Vt.T / S) ** 2, axis=1))
    for got, want in zip(f['parameters'] + f['standard_errors'] + [f['condition'], f['residuals']['rms']],
                         list(x) + list(errors) + [S[0] / S[-1], np.sqrt((r @ r) / len(d))]):
        worst = max(worst, abs(got - want) / abs(want))
print(worst)
)";

TEST(ReportFitCommand, ParametersAndErrorsAsNumpyFindsThem) {
  TempFolder dir;
  const std::string python = python_with_numpy(dir);
  if (python.empty()) GTEST_SKIP() << "no python3 with numpy (Debian: python3-numpy)";
  dir.write("check.py", NUMPY_CHECK);
  for (bool global : {true, false}) {
    SCOPED_TRACE(global ? "global" : "national");
    dir.write("r.txt", noisy_records(global, 3000, global ? 11 : 12));
    const CommandResult r = report(dir, "r.txt --fit all --json s.json --no-page");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_FALSE(dir.exists("r.html"));
    const CommandResult check = run_command(python + " check.py r.txt s.json", dir.path());
    ASSERT_EQ(check.exit_status, 0) << check.err;
    EXPECT_LT(std::stod(check.out), 1e-9) << check.out;
  }
}

// What the page and the summary say of a set that no surface fits.
TEST(ReportFitCommand, ARefusedFitIsSaidAndTheCommandSucceeds) {
  TempFolder dir;
  dir.write("one.txt", record(1, 50.0, 10.0, 0.1));
  std::string meridian;
  for (int i = 0; i < 6; ++i) meridian += record(i + 1, 40.0 + 5 * i, 10.0, 0.01 * (i % 3));
  dir.write("meridian.txt", meridian);
  const CommandResult one = report(dir, "one.txt --fit 1 --fit 3 --json -");
  ASSERT_EQ(one.exit_status, 0) << one.err;
  EXPECT_NE(one.out.find("{\"model\": 1, \"parameters\": null, \"reason\": \"1 point for 1 parameter: a fit "
                         "needs more points than parameters\"}"),
            std::string::npos)
      << one.out;
  EXPECT_NE(dir.read("one.html").find("not fitted: 1 point for 3 parameters"), std::string::npos);
  const CommandResult m = report(dir, "meridian.txt --fit 3 --fit 1 --json -");
  ASSERT_EQ(m.exit_status, 0) << m.err;
  EXPECT_NE(m.out.find("{\"model\": 3, \"parameters\": null, \"reason\": \"the design matrix is singular"),
            std::string::npos)
      << m.out;
  const std::string page = dir.read("meridian.html");
  EXPECT_NE(page.find("not fitted: the design matrix is singular"), std::string::npos);
  // The residual map is of the last model made: 1, asked after 3.
  EXPECT_NE(page.find("Map of the residuals of model 1"), std::string::npos);
}

// The first 50 outliers are listed, then their count; the statistics
// without them leave them out.
TEST(ReportOutlierCommand, TheFirstFiftyListedThenTheCount) {
  TempFolder dir;
  std::string text;
  for (int i = 1; i <= 400; ++i) text += record(i, 40.0 + 0.05 * i, 5.0 + 0.02 * i, i % 7 == 0 ? 0.5 : 0.001 * (i % 5));
  dir.write("r.txt", text);
  const CommandResult r = report(dir, "r.txt --outlier-k 3 --json s.json");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string page = dir.read("r.html"), json = dir.read("s.json");
  EXPECT_NE(page.find("57 points, marked by upright crosses on the map; the first 50:"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>7</td><td>7</td><td>40.35000000</td><td>5.14000000</td><td>0.500</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("And 7 more, 57 in all."), std::string::npos);
  EXPECT_NE(page.find(">outlier"), std::string::npos);  // in the map's legend
  EXPECT_NE(json.find("\"count\": 57, \"points\": [\n    {\"line\": 7, \"id\": 7, \"lat\": 40.35, \"lon\": 5.14, "
                      "\"difference\": 0.5}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"without_outliers\": {\"statistics\": {\"npnts\": 343, \"min\": 0, \"max\": 0.004"),
            std::string::npos)
      << json;
}

// Two files of the same points: refused where a line differs, with the
// first such line named, and nothing written.
TEST(ReportTwoFiles, DifferentPointsAreRefusedAndNothingIsWritten) {
  const std::string a = record(1, 50.0, 10.0, 0.1) + record(2, 50.5, 10.5, -0.2) + record(3, 51.0, 11.0, 0.3);
  struct Case {
    const char* name;
    std::string b;
    std::string message;
  } cases[] = {
      {"an id", record(1, 50.0, 10.0, 0.1) + record(9, 50.5, 10.5, -0.2) + record(3, 51.0, 11.0, 0.3),
       "a.txt and b.txt do not hold the same points: line 2 differs (id 2 against 9)"},
      {"a latitude", record(1, 50.0, 10.0, 0.1) + record(2, 50.5, 10.5, -0.2) + record(3, 51.00000001, 11.0, 0.3),
       "a.txt and b.txt do not hold the same points: line 3 differs (latitude 51.00000000 against 51.00000001)"},
      {"a longitude", record(1, 50.0, 10.1, 0.1) + record(2, 50.5, 10.5, -0.2) + record(3, 51.0, 11.0, 0.3),
       "a.txt and b.txt do not hold the same points: line 1 differs (longitude 10.00000000 against 10.10000000)"},
      {"shorter", record(1, 50.0, 10.0, 0.1) + record(2, 50.5, 10.5, -0.2),
       "a.txt and b.txt do not hold the same points: line 3 is in a.txt alone"},
      {"longer", a + record(4, 52.0, 12.0, 0.0),
       "a.txt and b.txt do not hold the same points: line 4 is in b.txt alone"},
      {"a bad record", a.substr(0, 10) + "x" + a.substr(10), "b.txt, line 1: the record has 68 characters, not 67"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    dir.write("a.txt", a);
    dir.write("b.txt", c.b);
    dir.write("old.html", "an older page");
    const CommandResult r = report(dir, "a.txt b.txt -o old.html --json s.json");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "quilmeran-report: " + c.message + "\n");
    EXPECT_EQ(dir.read("old.html"), "an older page");
    EXPECT_FALSE(dir.exists("s.json"));
  }
}

// Where each model agrees better: |d_B| - |d_A| over the points with a
// grid value in both, ties counted in neither.
TEST(ReportTwoFiles, TheCountsOfWhereEachAgreesBetter) {
  TempFolder dir;
  dir.write("a.txt", record(1, 50.0, 10.0, 0.1) + record(2, 50.5, 10.5, -0.2) + record(3, 51.0, 11.0, 0.3) +
                         record(4, 51.5, 11.5, 0.05) + record(5, 52.0, 12.0, 1040.0, NO_VALUE));
  dir.write("b.txt", record(1, 50.0, 10.0, 0.05) + record(2, 50.5, 10.5, 0.2) + record(3, 51.0, 11.0, -0.4) +
                         record(4, 51.5, 11.5, 1040.0, NO_VALUE) + record(5, 52.0, 12.0, 0.01));
  const CommandResult r = report(dir, "a.txt b.txt --json - -o two.html");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\"better\": {\"A\": 1, \"B\": 1}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"name\": \"a.txt\""), std::string::npos);
  EXPECT_NE(r.out.find("\"name\": \"b.txt\""), std::string::npos);
  const std::string page = dir.read("two.html");
  EXPECT_NE(page.find("Over the 3 points with a grid value in both: B better at 1, A better at 1, the same at 1."),
            std::string::npos);
  EXPECT_NE(page.find("A: statistics"), std::string::npos);
  EXPECT_NE(page.find("B: distribution of the differences"), std::string::npos);
}

// The summary read back by Python's json, its numbers those of the page.
TEST(ReportJsonCommand, TheSummaryReadsBackAsThePageShowsIt) {
  TempFolder dir;
  if (!have_program("python3")) GTEST_SKIP() << "python3 is not installed";
  fs::copy_file(SOURCE / "examples" / "expected-result.txt", dir.path() / "r.txt");
  const CommandResult r = report(dir, "r.txt --fit all --outlier-k 1.5 --json s.json");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  dir.write("read.py", R"(import json
s = json.load(open('s.json'))
assert sorted(s) == ['fits', 'outliers', 'records', 'statistics', 'with_value', 'without_outliers'], sorted(s)
assert sorted(s['without_outliers']) == ['fits', 'statistics']
t = s['statistics']
print(s['records'], s['with_value'], t['npnts'], *(repr(t[k]) for k in ['min', 'max', 'av', 'sig', 'rms', 'median', 'p05', 'p95', 'mad']))
o = s['outliers']
print(o['count'], repr(o['limit']), *(p['line'] for p in o['points']))
for f in s['fits']:
    assert sorted(f) == ['condition', 'model', 'parameters', 'residuals', 'standard_errors'], sorted(f)
    print(f['model'], repr(f['residuals']['sig']), repr(f['residuals']['rms']), *map(repr, f['parameters']))
)");
  const CommandResult read = run_command("python3 read.py", dir.path());
  ASSERT_EQ(read.exit_status, 0) << read.err;
  const std::string page = dir.read("r.html");
  std::istringstream lines(read.out);
  std::int64_t records = 0, with_value = 0;
  DiffStats s;
  double median = 0, p05 = 0, p95 = 0, mad = 0;
  lines >> records >> with_value >> s.npnts >> s.min >> s.max >> s.av >> s.sig >> s.rms >> median >> p05 >> p95 >> mad;
  EXPECT_EQ(records, 33);
  EXPECT_EQ(with_value, 28);
  EXPECT_NE(page.find("<pre>" + statistics_lines(s)[0] + "\n" + statistics_lines(s)[1] + "\n" +
                      statistics_lines(s)[2] + "\n</pre>"),
            std::string::npos)
      << statistics_lines(s)[2];
  EXPECT_NE(page.find("<tr><th>median</th><td>" + statistic_text(median) + "</td>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>5th percentile</th><td>" + statistic_text(p05) + "</td>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>95th percentile</th><td>" + statistic_text(p95) + "</td>"), std::string::npos);
  std::int64_t outliers = 0;
  double limit = 0;
  lines >> outliers >> limit;
  EXPECT_GT(outliers, 0);
  EXPECT_NE(page.find(" = " + statistic_text(limit) + " from the median"), std::string::npos);
  EXPECT_NE(page.find(count(outliers) + (outliers == 1 ? " point," : " points,")), std::string::npos);
  for (std::int64_t i = 0, line = 0; i < outliers; ++i) {
    lines >> line;
    EXPECT_NE(page.find("<tr><td>" + std::to_string(line) + "</td><td>" + std::to_string(2000 + line)), std::string::npos)
        << line;
  }
  for (int model : SURFACE_MODELS) {
    int got = 0;
    double sig = 0, rms = 0;
    lines >> got >> sig >> rms;
    EXPECT_EQ(got, model);
    std::string row = "<td>" + statistic_text(sig) + "</td><td>" + statistic_text(rms) + "</td>";
    EXPECT_NE(page.find(row), std::string::npos) << model << " " << row;
    for (int j = 0; j < model; ++j) {
      double a = 0;
      lines >> a;
      std::string parameter = "a";
      parameter += std::to_string(j);
      parameter += " = " + significant_text(a, 6) + " &#177; ";
      EXPECT_NE(page.find(parameter), std::string::npos) << model << " a" << j;
    }
  }
}

// The pages of the analysis in a real browser, and their drawings through
// xmllint: the example with fits and outliers (map, histogram, residual
// map), and two models side by side, the example and a copy of it with
// other interpolated values (map, two histograms).
TEST(ReportAnalysisPage, FitsOutliersAndTwoFilesOpenInABrowser) {
  TempFolder dir;
  const std::string a = slurp(SOURCE / "examples" / "expected-result.txt");
  std::string b;
  std::mt19937_64 random(3);
  std::uniform_int_distribution<int> change(-30, 30);
  for (std::size_t at = 0; at + 67 <= a.size(); at = a.find('\n', at) + 1) {
    std::string line = a.substr(at, 67);
    ResultRecord r;
    ASSERT_EQ(convert_result_record(line, r), RESULT_FIELD_COUNT);
    if (r.interpolated != NO_VALUE) {
      r.interpolated += change(random) / 1000.0;
      r.difference = std::round((r.observed - r.interpolated) * 1000.0) / 1000.0;
    }
    b += format_record(RESULT_RECORD, {r.id, r.lat, r.lon, r.height, r.difference, r.observed, r.interpolated}) + "\r\n";
  }
  dir.write("a.txt", a);
  dir.write("b.txt", b);
  dir.write("grid.txt", slurp(SOURCE / "examples" / "grid.txt"));
  const CommandResult fits = report(dir, "a.txt --fit all --outlier-k 1.5 --grid grid.txt -o fits.html");
  ASSERT_EQ(fits.exit_status, 0) << fits.err;
  const CommandResult two = report(dir, "a.txt b.txt --fit 3 --grid grid.txt -o two.html");
  ASSERT_EQ(two.exit_status, 0) << two.err;
  for (const char* name : {"fits.html", "two.html"}) {
    SCOPED_TRACE(name);
    const std::string page = dir.read(name);
    for (const char* text : {"<script", "src=", "href=", "@import", "url(http"})
      EXPECT_EQ(page.find(text), std::string::npos) << text;
    // One clip path of each name: every drawing clips to its own.
    for (std::size_t at = page.find("clipPath id=\""); at != std::string::npos; at = page.find("clipPath id=\"", at + 1)) {
      const std::string id = page.substr(at + 13, page.find('"', at + 13) - at - 13);
      EXPECT_EQ(page.find("clipPath id=\"" + id + "\"", at + 1), std::string::npos) << id;
    }
    if (have_program("xmllint")) expect_well_formed_svg(dir, page, 3);
    if (have_program("chromium")) expect_screenshot_shows(dir, (dir.path() / name).string());
  }
  if (!have_program("chromium")) GTEST_SKIP() << "chromium is not installed (Debian: chromium)";
}

}  // namespace
}  // namespace quilmeran::testing
