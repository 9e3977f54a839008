// The real executable on one core (taskset) and on many gives the same
// records, console output, standard error and exit status: plain point
// files long enough for the plain-record reader, every form it leaves to the
// free-format reader and an unreadable point on both sides of the batch and
// write boundaries, a full disk and a size limit at those records, the
// warning for a point that does not stand one to a line at those points and
// next to a size limit, the lines that the strict reading skips, other
// interpolation methods, and an interrupt during the loop.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console_text.hpp"
#include "output_checks.hpp"
#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

constexpr std::size_t RECORD_BYTES = 69;
// More than the megabyte of waiting text below which the plain-record
// reader leaves the points to the free-format reader.
constexpr int POINTS = 60'000;

// The first records of a batch (4096 points) and of a write (1024 records)
// and their neighbours.
const int BOUNDARIES[] = {0, 1023, 1024, 4095, 4096, 4097, 20'000};

std::string point(int k) {
  return std::to_string(k % 999'999) + " 50." + std::to_string(k % 997) + " 10." +
         std::to_string(k % 89) + " " + std::to_string(k % 4000) + ".5 31." +
         std::to_string(k % 7) + "\n";
}

std::string points_with(int at, const std::string& odd) {
  std::string text;
  text.reserve(static_cast<std::size_t>(POINTS) * 40);
  for (int k = 0; k < POINTS; ++k) text += k == at ? odd : point(k);
  return text;
}

// One core (the first that the tests may use), then every core they may use.
const std::vector<std::vector<std::string>> WRAPPERS = {
    {"taskset", "-c", std::to_string(first_processor())}, {}};

struct CoreRun {
  ProgramRun run;
  std::string records;
};

// The result file of a full disk: a full device in the test's folder.
const std::string FULL_DEVICE = "full";

CoreRun run_on(const TempFolder& dir, const std::string& result, RunOptions options,
               const std::vector<std::string>& wrapper) {
  options.wrapper = wrapper;
  options.timeout_seconds = 120;
  // No records of the run before: an interrupt waits for this run's.
  if (result != FULL_DEVICE) std::filesystem::remove(dir.path() / result);
  CoreRun r;
  r.run = run_program(dir.path(), "grid.txt\npts.txt\n" + result + "\n", options);
  if (result != FULL_DEVICE) r.records = dir.read(result);
  return r;
}

// The standard error of a run without its traceback, whose addresses differ.

struct CoresCase {
  std::string name;
  std::string points;
  std::string result = "out.txt";
  RunOptions options;
  // When set, the warning for a point that does not stand one to a line
  // that standard error must hold, or "" when it must hold none.
  std::optional<std::string> warning;
};


// The point files of one group of cases; the groups run as tests of their
// own, side by side.
std::vector<CoresCase> cases_of(const std::string& group) {
  const std::pair<const char*, std::string> forms[] = {
      {"commas", "5,50.5,10.5,100,31\n"},
      {"a repeat count", "5 2*50.5 100 31\n"},
      {"a slash", "5 50.5 10.5 /\n"},
      {"a value over two lines", "5 50.5 10.5\n100 31\n"},
      {"a null value", "5 50.5 ,, 31\n"},
      {"an unreadable point", "5 50.x 10.5 100 31\n"},
      {"six values", "5 50.5 10.5 100 31 7\n"},
      {"four values", "5 50.5 10.5 100\n"},
  };
  constexpr int SIX_VALUES = 6;
  std::vector<CoresCase> cases;
  if (group == "plain") {
    cases.push_back({"plain points", points_with(-1, ""), "out.txt", {}, ""});
  } else if (group == "methods") {
    // Another method's records are made on the same threads as the classic's.
    for (const char* method : {"nearest", "bicubic"}) {
      CoresCase c{std::string("plain points, ") + method, points_with(-1, ""), "out.txt", {}, ""};
      c.options.args = {"--interpolation", method};
      cases.push_back(c);
    }
    CoresCase c{"plain points, renormalised", points_with(-1, ""), "out.txt", {}, ""};
    c.options.args = {"--missing-nodes", "renormalise"};
    cases.push_back(c);
  } else if (group == "full_disk") {
    cases.push_back({"a full disk", points_with(-1, ""), FULL_DEVICE, {}, ""});
  } else if (group == "size_limit") {
    for (int at : BOUNDARIES) {
      CoresCase c{"a size limit at record " + std::to_string(at), points_with(-1, ""), "out.txt",
                  {}, ""};
      c.options.limits = {{RLIMIT_FSIZE, static_cast<rlim_t>(at) * RECORD_BYTES + 20}};
      cases.push_back(c);
    }
  } else if (group == "warning_size_limit") {
    // The warning's point is the record where the limit stops the run, then
    // the one after it, whose warning stays unsaid.
    for (int at : BOUNDARIES)
      for (int after = 0; after < 2; ++after) {
        CoresCase c{"six values at point " + std::to_string(at + after) +
                        " and a size limit at record " + std::to_string(at),
                    points_with(at + after, forms[SIX_VALUES].second), "out.txt", {}, ""};
        c.options.limits = {{RLIMIT_FSIZE, static_cast<rlim_t>(at) * RECORD_BYTES + 20}};
        c.warning = after == 0 ? surplus_warning(at + 1, at + 1) : "";
        cases.push_back(c);
      }
  } else if (group == "strict") {
    for (int at : BOUNDARIES) {
      CoresCase c{"a line that is no point at line " + std::to_string(at + 1) + ", strict",
                  points_with(at, "id lat lon h N\n"), "out.txt", {}, ""};
      c.options.args = {"--strict"};
      c.warning = "";
      cases.push_back(c);
    }
  } else {
    const int k = std::stoi(group.substr(5));
    const auto& [form, odd] = forms[k];
    for (int at : BOUNDARIES) {
      CoresCase c{std::string(form) + " at point " + std::to_string(at), points_with(at, odd),
                  "out.txt", {}, std::nullopt};
      if (k == SIX_VALUES) c.warning = surplus_warning(at + 1, at + 1);
      cases.push_back(c);
    }
  }
  return cases;
}

class PointLoopCores : public ::testing::TestWithParam<std::string> {};

TEST_P(PointLoopCores, OneCoreAndManyGiveTheSameOutputs) {
  TempFolder dir;
  if (GetParam() == "full_disk")
    if (const std::string why = make_full_device(dir.path() / FULL_DEVICE); !why.empty())
      GTEST_SKIP() << why;
  dir.write("grid.txt", SMALL_GRID);
  for (const CoresCase& c : cases_of(GetParam())) {
    dir.write("pts.txt", c.points);
    CoreRun expected;
    for (std::size_t w = 0; w < WRAPPERS.size(); ++w) {
      const CoreRun got = run_on(dir, c.result, c.options, WRAPPERS[w]);
      if (c.warning && c.warning->empty()) {
        EXPECT_EQ(got.run.err.find("warning"), std::string::npos) << c.name << ": " << got.run.err;
      } else if (c.warning) {
        EXPECT_NE(got.run.err.find(*c.warning), std::string::npos) << c.name << ": " << got.run.err;
      }
      if (w == 0) {
        expected = got;
        continue;
      }
      EXPECT_EQ(got.records, expected.records) << c.name << ", wrapper " << w;
      EXPECT_EQ(got.run.out, expected.run.out) << c.name << ", wrapper " << w;
      EXPECT_EQ(before_traceback(got.run.err), before_traceback(expected.run.err))
          << c.name << ", wrapper " << w;
      EXPECT_EQ(got.run.exit_status, expected.run.exit_status) << c.name << ", wrapper " << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, PointLoopCores,
                         ::testing::Values("plain", "methods", "full_disk", "size_limit", "warning_size_limit",
                                           "strict", "form_0", "form_1", "form_2", "form_3",
                                           "form_4", "form_5", "form_6", "form_7"));

// An interrupt during the loop: only whole records, the records of the
// first points in order, on one core as on many.
TEST(PointLoopCoresInterrupt, AnInterruptLeavesTheFirstRecordsWhole) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  std::string text;
  for (int k = 0; k < 20; ++k) text += points_with(-1, "");
  dir.write("pts.txt", text);
  const CoreRun full = run_on(dir, "full.txt", {}, {});
  ASSERT_EQ(full.run.exit_status, 0);
  for (const std::vector<std::string>& wrapper : WRAPPERS) {
    RunOptions options;
    options.interrupt = SIGINT;
    options.interrupt_when_file = "out.txt";
    options.interrupt_file_bytes = 5000 * RECORD_BYTES;
    const CoreRun got = run_on(dir, "out.txt", options, wrapper);
    EXPECT_EQ(got.run.exit_status, 128 + SIGINT);
    EXPECT_EQ(got.run.err, "quilmeran: error (200): program aborting due to control-C event\n");
    EXPECT_EQ(got.run.out, BANNER + GRID_PROMPT + POINT_PROMPT + RESULT_PROMPT);
    EXPECT_EQ(got.records.size() % RECORD_BYTES, 0u);
    EXPECT_GE(got.records.size(), 5000 * RECORD_BYTES);
    EXPECT_LT(got.records.size(), full.records.size()) << "the run was not interrupted";
    EXPECT_EQ(got.records, full.records.substr(0, got.records.size()));
  }
}

}  // namespace
}  // namespace quilmeran::testing
