// The point loop in batches against the point-by-point loop, in this
// process: tiny batches, tiny plain chunks and more threads than cores, so
// that every kind of record falls at the start, in the middle and at the end
// of a batch and of a chunk on any machine. Records, their count, the
// lookalikes noted and standard error must be the same for every setting.
#include "app/point_loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "app/unit_numbers.hpp"
#include "lookalike_grid.hpp"
#include "point_loop_run.hpp"
#include "run_program.hpp"
#include "io/unit.hpp"

namespace quilmeran {
namespace {

using testing::TempFolder;
using LoopOutcome = testing::PointLoopOutcome;

// Runs the loop on the point file with the settings, standard error caught.
LoopOutcome run_loop(const TempFolder& dir, const std::string& points_path, const Grid& grid,
                     const PointLoopSettings& settings) {
  const std::string results = (dir.path() / "out.txt").string();
  ::unlink(results.c_str());
  UnitTable units;
  EXPECT_EQ(units.try_open(POINT_UNIT, points_path, OpenStatus::Old).status, IO_OK);
  units.open(RESULT_UNIT, results, OpenStatus::Unknown);
  const std::string err_path = (dir.path() / "err.txt").string();
  const int err_fd = ::open(err_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  LoopOutcome out = testing::run_point_loop(grid, units, err_fd, settings);
  ::close(err_fd);
  out.records = dir.read("out.txt");
  out.err = dir.read("err.txt");
  return out;
}

// The settings every case runs with; the first is the point-by-point loop.
std::vector<PointLoopSettings> settings_table() {
  std::vector<PointLoopSettings> table;
  const auto with = [&](unsigned threads, std::size_t batch, std::size_t ahead,
                        std::size_t per_write, std::size_t chunk) {
    PointLoopSettings s;
    s.threads = threads;
    s.batch_points = batch;
    s.batches_ahead = ahead;
    s.records_per_write = per_write;
    s.plain = PlainReadSettings{0, chunk, 0};
    table.push_back(s);
  };
  with(1, 1, 1, 1, 64);
  with(1, 4, 1, 3, 64);
  with(2, 3, 2, 2, 64);
  with(4, 4, 2, 1, 64);    // the plain reader on three threads, chunks of a line or two
  with(5, 7, 3, 5, 200);
  with(8, 16, 4, 16, 4096);
  return table;
}

std::string plain_point(int k) {
  const int lat = k % 3, lon = (k / 3) % 3;
  return std::to_string(k) + " " + std::to_string(lat) + ".25 " + std::to_string(lon) +
         ".5 " + std::to_string(100 + k) + ".125 " + std::to_string(k % 17) + ".75\n";
}

// `count` plain points with `odd` in place of point `at` (from 0).
std::string points_with(int count, int at, const std::string& odd) {
  std::string text;
  for (int k = 0; k < count; ++k) text += k == at ? odd : plain_point(k);
  return text;
}

struct LoopCase {
  std::string name;
  std::string text;
};

std::vector<LoopCase> loop_cases() {
  std::vector<LoopCase> cases = {
      {"plain points", points_with(40, -1, "")},
      {"no points", ""},
      {"blank lines only", "\n  \n\t\n"},
      {"CR LF line ends", "1 0.5 0.5 1 2\r\n2 1.5 1.5 1 2\r\n"},
      {"the last point without a line end", points_with(9, -1, "") + "9 1 1 1 1"},
      {"a point cut short by the end of the file", points_with(9, -1, "") + "9 1 1\n"},
      {"a point cut short over two lines", points_with(9, -1, "") + "9 1\n1\n"},
      {"a point off the grid", points_with(9, 4, "4 7.5 1 1 1\n")},
  };
  // Every form that the plain records leave to the free-format reader, at
  // each position of a batch of 4 and of 7 and on both sides of a chunk.
  const std::pair<const char*, std::string> forms[] = {
      {"commas", "5,0.5,1.5,100,2\n"},
      {"a repeat count", "5 2*0.5 100 2\n"},
      {"a slash", "5 0.5 1.5 / 7\n"},
      {"a value over two lines", "5 0.5 1.5\n100 2 8 8\n"},
      {"a null value", "5 0.5 ,, 2\n"},
      {"a truth value", "5 T 1.5 100 2\n"},
      {"a quoted string", "5 '0.5' 1.5 100 2\n"},
      {"an identifier with a point", "5.9 0.5 1.5 100 2\n"},
      {"a tab and a CR", "5\t0.5 1.5 100 2\r\n"},
      {"an exponent", "5 5d-1 15e-1 1Q2 +2\n"},
      {"an unreadable value", "5 0.x 1.5 100 2\n"},
      {"an identifier out of range", "2147483648 0.5 1.5 100 2\n"},
      {"a letter for the identifier", "x 0.5 1.5 100 2\n"},
      {"a value that only rounds to -999.990 (grid node)", "5 1 1 100 2\n"},
  };
  for (const auto& [form, odd] : forms)
    for (int at : {0, 1, 2, 3, 6, 7, 8, 13, 29})
      cases.push_back({std::string(form) + " at point " + std::to_string(at),
                       points_with(30, at, odd)});
  // A point that the plain records begin and the free-format reader ends.
  for (int at : {0, 3, 4, 7})
    cases.push_back({"a point begun plain and ended with a comma at " + std::to_string(at),
                     points_with(12, at, "5 0.5 1.5\n100,2\n")});
  return cases;
}

TEST(PointLoopBatches, GiveWhatThePointByPointLoopGives) {
  TempFolder dir;
  const Grid grid = testing::lookalike_grid();
  const std::vector<PointLoopSettings> table = settings_table();
  for (const LoopCase& c : loop_cases()) {
    const std::string path = dir.write("points.txt", c.text).string();
    const LoopOutcome expected = run_loop(dir, path, grid, table[0]);
    for (std::size_t k = 1; k < table.size(); ++k) {
      const LoopOutcome got = run_loop(dir, path, grid, table[k]);
      EXPECT_EQ(got.n, expected.n) << c.name << ", settings " << k;
      EXPECT_EQ(got.records, expected.records) << c.name << ", settings " << k;
      EXPECT_EQ(got.err, expected.err) << c.name << ", settings " << k;
      EXPECT_EQ(got.lookalikes, expected.lookalikes) << c.name << ", settings " << k;
      EXPECT_EQ(got.fatal, expected.fatal) << c.name << ", settings " << k;
    }
  }
}

// A size limit at every record of the first batches: the refused record is
// reported, every record before it is in the file, none after it.
TEST(PointLoopBatches, ASizeLimitStopsAtTheSameRecord) {
  TempFolder dir;
  const Grid grid = testing::lookalike_grid();
  const std::string path = dir.write("points.txt", points_with(20, -1, "")).string();
  const std::string full = run_loop(dir, path, grid, settings_table()[0]).records;
  ASSERT_EQ(full.size(), 20 * RESULT_RECORD_BYTES);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  for (std::size_t records = 0; records <= 12; ++records) {
    for (std::size_t extra : {std::size_t{0}, std::size_t{30}}) {
      rlimit limit = saved;
      limit.rlim_cur = records * RESULT_RECORD_BYTES + extra;
      ::setrlimit(RLIMIT_FSIZE, &limit);
      for (const PointLoopSettings& s : settings_table()) {
        const LoopOutcome got = run_loop(dir, path, grid, s);
        EXPECT_EQ(got.fatal, ERR_WRITE) << records << " records fit, threads " << s.threads;
        EXPECT_EQ(got.records, full.substr(0, records * RESULT_RECORD_BYTES))
            << records << " records fit, threads " << s.threads;
      }
      ::setrlimit(RLIMIT_FSIZE, &saved);
    }
  }
}

}  // namespace
}  // namespace quilmeran
