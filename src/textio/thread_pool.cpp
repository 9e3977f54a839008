/*
 * Shares numbered jobs between the calling thread and workers that sleep between runs. A run is
 * published under the mutex with a new generation; caller and workers then draw indices from one
 * atomic counter, and the last worker back wakes the caller.
 */
#include "textio/thread_pool.hpp"

#include <exception>

namespace quilmeran {

ThreadPool::ThreadPool(unsigned wanted) {
  try {
    threads_.reserve(wanted);
    // Counts from 1 because the caller works too: 4 wanted starts 3.
    for (unsigned k = 1; k < wanted; ++k) threads_.emplace_back([this] { serve(); });
  } catch (const std::exception&) {
    // As many as there are do the work.
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadPool::run(std::size_t jobs, const std::function<void(std::size_t)>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    jobs_ = jobs;
    next_.store(0);
    pending_ = size() - 1;
    ++generation_;
  }
  start_.notify_all();
  take_jobs();
  std::unique_lock<std::mutex> lock(mutex_);
  // A worker may still be using `job` through job_, so run must not return earlier.
  done_.wait(lock, [this] { return pending_ == 0; });
}

// A thread that comes late finds the jobs taken by the others.
void ThreadPool::take_jobs() {
  for (std::size_t k = next_.fetch_add(1); k < jobs_; k = next_.fetch_add(1)) (*job_)(k);
}

void ThreadPool::serve() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    start_.wait(lock, [&] { return quit_ || generation_ != seen; });
    if (quit_) return;
    seen = generation_;
    lock.unlock();
    take_jobs();
    lock.lock();
    if (--pending_ == 0) done_.notify_one();
  }
}

}  // namespace quilmeran
