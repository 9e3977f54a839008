// The point loop on one thread, point by point, and in batches on several
// threads, over the same point file: the records, their count, the records
// noted as lookalikes, standard error and the fatal failure must be the
// same. The input's first byte chooses the batch and chunk sizes and the
// threads; the rest is the point file, over a small grid with a node that
// only looks missing.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/point_loop.hpp"
#include "app/unit_numbers.hpp"
#include "fuzz_support.hpp"
#include "lookalike_grid.hpp"
#include "point_loop_run.hpp"

namespace quilmeran::fuzzing {
namespace {

using Outcome = testing::PointLoopOutcome;

Outcome run_loop(const Grid& grid, MemoryFile& points, MemoryFile& results, MemoryFile& err,
                 const PointLoopSettings& settings) {
  results.assign("");
  err.assign("");
  UnitTable units;
  if (units.try_open(POINT_UNIT, points.path(), OpenStatus::Old).status != IO_OK)
    finding("the point file cannot be opened");
  units.open(RESULT_UNIT, results.path(), OpenStatus::Unknown);
  Outcome out = testing::run_point_loop(grid, units, err.fd(), settings);
  out.records = results.content();
  out.err = err.content();
  return out;
}

}  // namespace
}  // namespace quilmeran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quilmeran;
  using namespace quilmeran::fuzzing;
  if (size < 1) return 0;
  static const Grid grid = testing::lookalike_grid();
  static MemoryFile points("points"), results("results"), err("err");
  const std::uint8_t choice = data[0];
  points.assign(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  PointLoopSettings one;
  one.threads = 1;
  one.batch_points = 1;
  one.records_per_write = 1;
  PointLoopSettings many;
  many.threads = 2 + (choice & 3);
  many.batch_points = 1 + ((choice >> 2) & 7);
  many.batches_ahead = 2;
  many.records_per_write = 1 + (choice >> 5);
  many.plain = PlainReadSettings{0, std::size_t{16} << ((choice >> 5) & 3), 0};

  const Outcome expected = run_loop(grid, points, results, err, one);
  const Outcome got = run_loop(grid, points, results, err, many);
  FUZZ_CHECK(got.n == expected.n);
  FUZZ_CHECK(got.fatal == expected.fatal);
  FUZZ_CHECK(got.records == expected.records);
  FUZZ_CHECK(got.err == expected.err);
  FUZZ_CHECK(got.lookalikes == expected.lookalikes);
  return 0;
}
