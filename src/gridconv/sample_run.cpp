#include "gridconv/sample_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/progress.hpp"
#include "app/shown_line.hpp"
#include "gridconv/sample_large_pages.hpp"
#include "gridconv/sample_source.hpp"
#include "io/output_file.hpp"
#include "runtime/command_failure.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/progress_timing.hpp"
#include "runtime/run_environment.hpp"
#include "runtime/thread_pool.hpp"
#include "runtime/write_all.hpp"

namespace quilmeran::gridconv {

namespace {

using namespace std::chrono_literals;

// A block of 256 KB of points takes about a millisecond on one core, and
// its output is one write.
constexpr std::size_t DEFAULT_BLOCK_BYTES = 256 * 1024;
// Blocks in the window beyond one for each thread: sampled and waiting to
// be written while the writer writes the one before.
constexpr std::size_t BLOCKS_AHEAD = 4;

void report_line(const std::string& text) {
  write_error_stream("quilmeran-grid: " + text + "\n", false);
}

// Standard output or the output file.
class Sink {
 public:
  explicit Sink(const std::string& out) {
    if (!out.empty()) file_ = std::make_unique<OutputFile>(out);
  }
  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (file_) {
      file_->write(bytes);
    } else if (!write_all(STDOUT_FILENO, bytes)) {
      throw CommandFailure(std::string("standard output: ") + std::strerror(errno));
    }
  }
  void commit() {
    if (file_) file_->commit();
  }
  bool to_file() const { return file_ != nullptr; }

 private:
  std::unique_ptr<OutputFile> file_;
};

// Lines and bytes done, on a terminal once the run has taken a second.
class SampleProgress {
 public:
  SampleProgress(bool wanted, std::int64_t total_bytes)
      : shown_(wanted && error_stream_is_terminal()), total_(total_bytes) {}
  ~SampleProgress() {
    if (drawn_) clear_status_line();
  }
  void update(std::int64_t lines, std::int64_t bytes) {
    if (!shown_) return;
    const ProgressClock::time_point now = ProgressClock::now();
    if (!progress_due(now, start_, drawn_, last_)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = "quilmeran-grid: sample: " + std::to_string(lines) + " lines, " +
                       std::to_string(std::llround(static_cast<double>(lines) / seconds)) +
                       " lines/s";
    if (total_ > 0) {
      const double share = static_cast<double>(bytes) / static_cast<double>(total_);
      line += ", " + std::to_string(std::llround(share * 100.0)) + "%";
      line += time_left(seconds, share);
    }
    draw_status_line(line);
    drawn_ = true;
  }

 private:
  bool shown_;
  std::int64_t total_;
  bool drawn_ = false;
  ProgressClock::time_point start_ = ProgressClock::now();
  ProgressClock::time_point last_{};
};

struct Slot {
  PointBlock block;
  SampledBlock sampled;
  bool done = false;
};

// What the writer keeps of each file: its lines so far, whether a line of
// points or a header came, its bad lines.
struct FileState {
  std::int64_t lines = 0;
  bool content_seen = false;
  std::int64_t bad = 0;
};

class SampleRun {
 public:
  SampleRun(const SampleSettings& settings, PointSources& sources,
            const GridSampler& sampler, Sink& sink, unsigned threads)
      : settings_(settings), sources_(sources), sampler_(sampler), sink_(sink),
        slots_(std::max<std::size_t>(4, threads + BLOCKS_AHEAD)),
        files_(sources.count()), progress_(sink.to_file(), sources.total_bytes()),
        columns_(std::to_string(settings.rules.lon_column + 1) + " and " +
                 std::to_string(settings.rules.lat_column + 1)) {}

  std::int64_t bad_lines() const { return bad_lines_; }

  // A sampler's loop: the next block while the window has room.
  void sample_blocks() {
    for (;;) {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return stop_ || exhausted_ || taken_ < written_ + slots_.size(); });
      if (stop_ || exhausted_) return;
      if (!take_and_sample(lock)) return;
    }
  }

  // The writer: the blocks in order. While the next is not sampled yet it
  // samples one itself, the next or a later one while the window has room
  // (on one core, every block), so that no core waits.
  void write_blocks() {
    try {
      for (std::size_t seq = 0;; ++seq) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[seq % slots_.size()];
        for (;;) {
          if (stop_) return;
          if (seq < taken_ && slot.done) break;
          if (!exhausted_ && taken_ < written_ + slots_.size()) {
            if (!take_and_sample(lock) && (stop_ || seq >= taken_)) return;
          } else if (seq < taken_) {
            finished_.wait(lock);
          } else {
            return;  // every block written
          }
        }
        lock.unlock();
        write(slot);
        lock.lock();
        slot.done = false;
        ++written_;
        room_.notify_all();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  }

  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // Takes block number taken_ and samples it, the lock released meanwhile;
  // false when there is none left or the run has failed.
  bool take_and_sample(std::unique_lock<std::mutex>& lock) {
    Slot& slot = slots_[taken_ % slots_.size()];
    try {
      if (!sources_.take(slot.block)) {
        exhausted_ = true;
        room_.notify_all();
        finished_.notify_all();
        return false;
      }
      ++taken_;
      lock.unlock();
      sources_.read(slot.block);
      const PointBlock& b = slot.block;
      sample_lines(b.text(), b.size(), b.text() + b.size() + BLOCK_PADDING, settings_.rules,
                   sampler_, slot.sampled);
      lock.lock();
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      stop_with(std::current_exception());
      return false;
    }
    slot.done = true;
    finished_.notify_all();
    return true;
  }

  void stop_with(std::exception_ptr failure) {
    if (!failure_) failure_ = failure;
    stop_ = true;
    room_.notify_all();
    finished_.notify_all();
  }

  void fail(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    stop_with(failure);
  }

  void report_bad(const FileState& file, std::size_t source, const BadLine& bad) {
    if (file.bad >= REPORTED_LINES_SHOWN) return;
    report_line(sources_.name(source) + ":" + std::to_string(file.lines + bad.line + 1) +
                ": no longitude and latitude in columns " + columns_ + ": \"" + bad.text + "\"");
  }

  void write(const Slot& slot) {
    const SampledBlock& s = slot.sampled;
    const std::size_t source = slot.block.source;
    FileState& file = files_[source];
    if (s.first_not_numbers) {
      const std::string_view out(s.out);
      sink_.write(out.substr(0, s.first_insert));
      if (!file.content_seen) {
        sink_.write(settings_.name);
      } else {
        report_bad(file, source, s.first);
        ++file.bad;
        sink_.write(settings_.rules.no_value);
      }
      sink_.write(out.substr(s.first_insert));
    } else {
      sink_.write(s.out);
    }
    file.content_seen = file.content_seen || s.has_content;
    for (const BadLine& bad : s.bad) {
      report_bad(file, source, bad);
      ++file.bad;
    }
    file.bad += s.bad_count - static_cast<std::int64_t>(s.bad.size());
    file.lines += s.lines;
    lines_ += s.lines;
    bytes_ += static_cast<std::int64_t>(slot.block.ranged ? slot.block.length : slot.block.size());
    if (slot.block.last_of_file && file.bad > 0) {
      report_line(std::to_string(file.bad) + (file.bad == 1 ? " line of " : " lines of ") +
                  sources_.name(source) + " had no longitude and latitude in columns " +
                  columns_ + " and got the no-value text");
      bad_lines_ += file.bad;
    }
    progress_.update(lines_, bytes_);
  }

  const SampleSettings& settings_;
  PointSources& sources_;
  const GridSampler& sampler_;
  Sink& sink_;
  std::vector<Slot> slots_;
  std::vector<FileState> files_;
  SampleProgress progress_;
  std::string columns_;

  std::mutex mutex_;
  std::condition_variable room_;      // a slot freed, or the run's end
  std::condition_variable finished_;  // a block sampled, or the run's end
  std::size_t taken_ = 0;             // blocks taken
  std::size_t written_ = 0;
  bool exhausted_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;

  std::int64_t lines_ = 0;
  std::int64_t bytes_ = 0;
  std::int64_t bad_lines_ = 0;
};

}  // namespace

std::int64_t run_sample(UnitTable& units, const SampleSettings& settings, ModelLoader load) {
  PointSources sources(settings.points,
                       settings.block_bytes > 0 ? settings.block_bytes : DEFAULT_BLOCK_BYTES);
  Grid grid;
  load(units, settings.model, grid);
  const LargePageValues large_pages(grid);
  const GridSampler sampler(grid, settings.interpolation);
  Sink sink(settings.out);
  ThreadPool pool(usable_cores(), false);
  SampleRun run(settings, sources, sampler, sink, pool.size());
  pool.run(pool.size(), [&run](std::size_t k) {
    if (k == 0)
      run.write_blocks();
    else
      run.sample_blocks();
  });
  run.rethrow();
  sink.commit();
  return run.bad_lines();
}

}  // namespace quilmeran::gridconv
