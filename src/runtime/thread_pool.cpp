#include "runtime/thread_pool.hpp"

#include <cassert>
#include <exception>
#include <utility>

#include "runtime/run_environment.hpp"

namespace quilmeran {

namespace {

// How long a thread looks for the next job, or the caller for the end of
// the one it runs, before it sleeps: jobs mostly come in quick succession
// (the passes over one chunk, chunk after chunk), and a sleep and a wake
// cost more than the job itself when the job is small. About 20 to 50
// microseconds; none where the threads outnumber the processors, whose
// time a looking thread would take from one at work.
constexpr int SPINS = 2000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

ThreadPool::ThreadPool(unsigned wanted, bool spin) {
  // Set before any thread starts, which reads it: fewer threads than wanted
  // fit the processors all the more.
  spins_ = spin && wanted <= usable_cores() ? SPINS : 0;
  try {
    threads_.reserve(wanted);
    for (unsigned k = 1; k < wanted; ++k) threads_.emplace_back([this] { serve(); });
  } catch (const std::exception&) {
    // As many as there are do the work.
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_.store(true);
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadPool::run(std::size_t jobs, const std::function<void(std::size_t)>& job) {
  [[maybe_unused]] const bool already_running = running_.exchange(true);
  assert(!already_running && "ThreadPool::run: one caller, one run at a time");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    jobs_ = jobs;
    next_.store(0);
    pending_.store(size() - 1);
    generation_.fetch_add(1, std::memory_order_release);
  }
  start_.notify_all();
  take_jobs();
  for (int spin = 0; spin < spins_ && pending_.load(std::memory_order_acquire) != 0; ++spin) pause();
  if (pending_.load(std::memory_order_acquire) != 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
  }
  // Every thread is back from the job, its failure kept before it said so.
  const std::exception_ptr failure = std::exchange(failure_, nullptr);
  running_.store(false);
  if (failure) std::rethrow_exception(failure);
}

// A thread that comes late finds the jobs taken by the others. A job that
// throws ends the taking for every thread.
void ThreadPool::take_jobs() {
  try {
    for (std::size_t k = next_.fetch_add(1); k < jobs_; k = next_.fetch_add(1)) (*job_)(k);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    next_.store(jobs_);
  }
}

void ThreadPool::serve() {
  std::uint64_t seen = 0;
  for (;;) {
    const auto waiting = [&] {
      return !quit_.load() && generation_.load(std::memory_order_acquire) == seen;
    };
    for (int spin = 0; spin < spins_ && waiting(); ++spin) pause();
    if (waiting()) {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return !waiting(); });
    }
    if (quit_.load()) return;
    seen = generation_.load(std::memory_order_acquire);
    take_jobs();
    // The caller may be asleep, or about to be: the lock keeps the last
    // thread's call from falling between its look and its sleep.
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace quilmeran
