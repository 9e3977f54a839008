// The statistics accumulator against doubles worked out apart from the code,
// each operation rounded in the order the report prescribes: sum and sumsq
// in record order, av = sum / nd, rms = sqrt(sumsq / nd) and
// sig = sqrt((sumsq * nd - sum * sum) / ((nd - 1) * nd)). Each row is chosen
// so that the regrouping it names gives another double.
#include "app/statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quilmeran {
namespace {

struct StatsCase {
  const char* catches;
  std::vector<double> differences;
  double min, max, av, sig, rms;
};

TEST(DiffAccumulator, GivesTheDoublesOfTheOrderAndGroupingPrescribed) {
  const StatsCase cases[] = {
      {"the report's example", {0.1, 0.2, 0.6}, 0.1, 0.6, 0x1.3333333333333p-2,
       0x1.0eecc87dbfa54p-2, 0x1.7a8e9634042ecp-2},
      {"the sums formed backwards (av and sig)", {1.751, 0.473, -0.059, 0.562}, -0.059, 1.751,
       0x1.5d0e560418936p-1, 0x1.8709af1cc84dep-1, 0x1.e65619e5f0b97p-1},
      {"the sums formed backwards (rms)", {-0.064, 0.436, 0.944, 1.768}, -0.064, 1.768,
       0x1.8ac083126e978p-1, 0x1.9041392f110eep-1, 0x1.06ab834ea08fbp+0},
      {"sig as sqrt(spread) / sqrt((nd - 1) * nd)", {0.48, -1.947}, -1.947, 0.48,
       -0x1.778d4fdf3b646p-1, 0x1.b7557c55711eap+0, 0x1.6aff4956cec80p+0},
      {"rms as sqrt(sumsq) / sqrt(nd); sig as sqrt((sumsq - sum * sum / nd) / (nd - 1))",
       {-0.938, 0.256, -1.041, -1.215, 0.937}, -1.215, 0.937, -0x1.99ce075f6fd20p-2,
       0x1.e48a6fe6c2b56p-1, 0x1.df623ece4379ap-1},
      {"av as sum * (1 / nd)", {0.215, 1.426, 0.251, -0.049, -0.374}, -0.374, 1.426,
       0x1.2cd9e83e425aep-2, 0x1.5c842727e25dap-1, 0x1.5a1e976e2ad58p-1},
      // sumsq * nd - sum * sum comes out at -2.7e-20: sig is 0, not NaN.
      {"equal differences: a spread just below zero", {0.003, 0.003, 0.003}, 0.003, 0.003,
       0x1.89374bc6a7efbp-9, 0.0, 0x1.89374bc6a7efap-9},
      {"one difference: shown three times with its sign, rms its size, sig 0", {-0.25}, -0.25,
       -0.25, -0.25, 0.0, 0.25},
      {"differences that cancel: av exactly 0", {0.5, -0.5, 0.5, -0.5}, -0.5, 0.5,
       0.0, 0x1.279a74590331cp-1, 0.5},
  };
  for (const StatsCase& c : cases) {
    DiffAccumulator accumulator;
    for (double d : c.differences) accumulator.add(d);
    const DiffStats s = accumulator.stats();
    EXPECT_EQ(s.npnts, static_cast<std::int32_t>(c.differences.size())) << c.catches;
    EXPECT_EQ(s.min, c.min) << c.catches;
    EXPECT_EQ(s.max, c.max) << c.catches;
    EXPECT_EQ(s.av, c.av) << c.catches;
    EXPECT_EQ(s.sig, c.sig) << c.catches;
    EXPECT_EQ(s.rms, c.rms) << c.catches;
  }
}

TEST(DiffAccumulator, NoDifferenceGivesNoValue) {
  const DiffStats s = DiffAccumulator{}.stats();
  EXPECT_EQ(s.npnts, 0);
  for (double v : {s.min, s.max, s.av, s.sig, s.rms}) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
}  // namespace quilmeran
