// Threads that run one job at a time together with the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quilmeran {

// Not thread safe: one thread, its owner, calls run, one run at a time and
// never from inside a job (checked in builds with assertions). The jobs of
// a run may run on any of the threads, together.
class ThreadPool {
 public:
  // Starts up to `wanted` - 1 threads; fewer when the system refuses more.
  // With `spin`, a thread that runs out of jobs looks for the next for a
  // while before it sleeps (see thread_pool.cpp); without, it sleeps at once.
  explicit ThreadPool(unsigned wanted, bool spin = true);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The threads that share a job, the caller's included.
  unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Runs job(k) for every k below `jobs`, on this thread and the others,
  // each taking the next k left, and returns when all have returned. A job
  // that throws leaves the jobs not yet begun undone; once every thread is
  // back from the job, the first exception is thrown here, on the caller's
  // thread, and the pool serves the next run as before.
  //
  // The jobs are handed out in increasing order: job k is begun only once
  // every job below k has been begun, by some thread. A job may therefore
  // wait for a job below its own to get on (the plain reader's jobs wait so
  // for the placing of the slices before theirs), as long as that job does
  // not wait in turn and does not throw, which would leave the jobs it
  // holds back waiting for ever.
  void run(std::size_t jobs, const std::function<void(std::size_t)>& job);

 private:
  void take_jobs();
  void serve();

  std::vector<std::thread> threads_;
  int spins_ = 0;  // how long to look before sleeping
  // The job, set by run before it raises the generation; a thread that sees
  // the new generation sees the job.
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t jobs_ = 0;
  // The next job to hand out. Only its atomicity counts: run resets it
  // before it raises the generation, which hands the reset to the threads,
  // and the first failure sets it past the last job (under the mutex, with
  // the failure).
  std::atomic<std::size_t> next_{0};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<unsigned> pending_{0};  // threads still at the job
  // Set under the mutex, so that a thread about to sleep on `start_` sees
  // it or is woken; the threads read it before and after each sleep, and
  // the joins of the destructor order the rest.
  std::atomic<bool> quit_{false};
  std::atomic<bool> running_{false};  // a run is under way: for the check of its one caller
  std::exception_ptr failure_;        // the run's first, under the mutex
  // For the threads that found no job while they looked and went to sleep,
  // and for the caller that waits for the last of them.
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
};

}  // namespace quilmeran
