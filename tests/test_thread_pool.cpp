#include "runtime/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quilmeran {
namespace {

// Every job runs once, run after run, whichever thread takes it.
TEST(ThreadPool, RunsEveryJobOnceInEveryRun) {
  ThreadPool pool(4);
  for (std::size_t jobs : {0u, 1u, 3u, 4u, 1000u}) {
    std::vector<std::atomic<int>> runs(jobs);
    for (int round = 0; round < 20; ++round) pool.run(jobs, [&](std::size_t k) { ++runs[k]; });
    for (std::size_t k = 0; k < jobs; ++k)
      EXPECT_EQ(runs[k].load(), 20) << jobs << " jobs, job " << k;
  }
}

// A job that throws: run throws the first exception on the caller's thread,
// and only once no thread is inside a job any more (the job, a local of the
// caller, is gone after that); the jobs not yet begun are left undone, and
// the pool serves the next run.
TEST(ThreadPool, AThrowingJobIsThrownByRunOnceEveryThreadIsBack) {
  ThreadPool pool(4);
  std::atomic<int> inside{0};
  std::atomic<int> begun{0};
  const std::size_t jobs = 10'000;
  try {
    pool.run(jobs, [&](std::size_t k) {
      ++inside;
      ++begun;
      if (k == 10) {
        --inside;
        throw std::runtime_error("job 10");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      --inside;
    });
    ADD_FAILURE() << "run returned";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 10");
    EXPECT_EQ(inside.load(), 0);
  }
  EXPECT_LT(begun.load(), static_cast<int>(jobs));

  std::atomic<std::size_t> sum{0};
  pool.run(100, [&](std::size_t k) { sum += k; });
  EXPECT_EQ(sum.load(), 4950u);
}

}  // namespace
}  // namespace quilmeran
