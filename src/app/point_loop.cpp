#include "app/point_loop.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/point_batches.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/file_table.hpp"
#include "runtime/run_environment.hpp"

namespace quilmeran {

namespace {

// A point that could not be read ends the loop. The file simply ended:
// nothing to say. Any other end is told, so that a broken file is not taken
// for a short one: a text that is no point gives a warning with the line
// where it begins, and the run goes on with the points before it; a read
// that failed (refused by the file system, or no memory for the record) is
// the fatal report of that failure, since the rest of the file was never seen.
// The text that is no point is a warning and not a fatal report: every point
// before it was read whole, so its records and statistics stand and the run
// ends normally; the warning and its line tell that the rest was not read.
void end_points(const PointsEnd& end, Unit& points, bool strict) {
  if (end.no_memory) throw_failure(ERR_NO_MEMORY);
  if (end.status == IO_END_OF_FILE && !end.met_text) return;
  if (end.status != IO_END_OF_FILE && end.status != ERR_SYNTAX &&
      end.status != ERR_INPUT_CONVERSION)
    points.throw_failure(end.status, 0);  // the platform code kept on the unit
  const std::int32_t error = reported_error(end.status);
  std::string text = "warning (" + std::to_string(error) + "): " + unit_error_text(error, points);
  text += "; points from line " + std::to_string(end.first_line) + " on are not processed";
  write_report_line(text);
  // A text where a number belongs: most often a header or a comment line,
  // which the strict reading passes over.
  if (!strict && error == ERR_SYNTAX)
    write_report_line("note: --strict skips lines that are not points");
}

// The warning for the first point that does not stand one to a line.
void report_uneven(const UnevenPoint& uneven, std::int32_t point) {
  const std::string first = std::to_string(uneven.first_line);
  if (uneven.first_line != uneven.last_line)
    write_report_line("warning: point " + std::to_string(point) + " takes its values from lines " +
                      first + " to " + std::to_string(uneven.last_line));
  else
    write_report_line("warning: line " + first + " holds more than the five values of point " +
                      std::to_string(point) + "; the rest of the line is not read");
}

// The warning for the first record whose fields read back do not all fit.
void report_unreadable(int field, std::int32_t point) {
  static constexpr const char* NAMES[] = {"id", "latitude", "longitude", "height", "difference"};
  const std::size_t first = field_column(RESULT_RECORD, field) + 1;
  const std::size_t last = field_column(RESULT_RECORD, field + 1);
  write_report_line("warning: the " + std::string(NAMES[field]) + " of point " +
                    std::to_string(point) + " does not fit columns " + std::to_string(first) +
                    " to " + std::to_string(last) +
                    " of its record; it is written as asterisks and the statistics cannot read "
                    "it back");
}

void report_skipped(const SkippedLine& skipped, const std::string& file_name) {
  write_report_line(file_name + ":" + std::to_string(skipped.line) +
                    ": not a point (five numbers: id lat lon height observed): \"" +
                    skipped.text + "\"");
}

// What the writer needs besides the batches.
struct BatchWriter {
  Unit& results;
  std::size_t per_write;
  MissingLookalikes& lookalikes;
  ProgressLine& progress;
  const std::string& file_name;
  const bool strict;
  std::int32_t n = 0;  // records written
  std::int32_t wrappable = 0;
  bool unreadable_told = false;

  // Writes records [from, to) of a batch in order, a few at a time, so that
  // an interrupt waits for a few milliseconds of them at most.
  void write_records_of(const PointBatch& batch, std::size_t from, std::size_t to) {
    for (std::size_t first = from; first < to; first += per_write) {
      const std::size_t count = std::min(per_write, to - first);
      results.write_records(batch.records.get() + first * RESULT_RECORD_BYTES,
                            RESULT_RECORD_BYTES, count);
      for (std::size_t i = first; i < first + count; ++i) {
        ++n;
        if (const std::uint8_t mark = batch.marks[i]; mark != 0) [[unlikely]] {
          if (mark & LOOKALIKE) lookalikes.add(n);
          if (mark & WRAPPABLE) ++wrappable;
        }
        if (progress.due(n)) [[unlikely]] progress.update(n);
      }
    }
  }

  // Writes a batch's records, and between them, in the order of the file,
  // what is told about its lines: on one core as on many, a warning stands
  // just before the record of its point, and a failure before it leaves it
  // unsaid.
  void write(const PointBatch& batch) {
    bool uneven_due = batch.uneven.index < batch.count;
    bool unreadable_due = !unreadable_told && batch.unreadable.index < batch.count;
    std::size_t done = 0;
    std::size_t next = 0;  // of the skipped lines
    for (;;) {
      std::size_t stop = batch.count;
      if (next < batch.skipped.size()) stop = std::min(stop, batch.skipped[next].points_before);
      if (uneven_due) stop = std::min(stop, batch.uneven.index);
      if (unreadable_due) stop = std::min(stop, batch.unreadable.index);
      write_records_of(batch, done, stop);
      done = stop;
      while (next < batch.skipped.size() && batch.skipped[next].points_before == done)
        report_skipped(batch.skipped[next++], file_name);
      if (uneven_due && batch.uneven.index == done) {
        report_uneven(batch.uneven, n + 1);
        uneven_due = false;
      }
      if (unreadable_due && batch.unreadable.index == done) {
        report_unreadable(batch.unreadable.field, n + 1);
        unreadable_due = false;
        unreadable_told = true;
      }
      if (done == batch.count && next == batch.skipped.size() && !uneven_due && !unreadable_due)
        return;
    }
  }

  // After the last batch: the end of the points, then the count of the
  // lines skipped.
  void finish(const PointBatch& last, Unit& points, PointLoopCounts& counts) {
    if (last.failure) std::rethrow_exception(last.failure);
    end_points(last.end, points, strict);
    counts.skipped_lines = last.skipped_total;
    counts.wrappable = wrappable;
    if (counts.skipped_lines > 0)
      write_report_line(std::to_string(counts.skipped_lines) + " lines of " + file_name +
                        " are not points and were skipped");
  }
};

// The batches between the maker's thread and the writer: made in order,
// written in order, at most as many made ahead as there are slots. Shared
// by those two threads, under its lock: a slot belongs to the maker from
// to_fill to filled and to the writer from to_write to written.
class BatchRing {
 public:
  explicit BatchRing(std::vector<PointBatch>& slots) : slots_(slots) {}

  // The maker's next slot to fill, once the writer is done with it; nullptr
  // once the writer has stopped.
  PointBatch* to_fill() {
    std::unique_lock<std::mutex> lock(mutex_);
    written_cv_.wait(lock, [&] { return stopped_ || made_ - written_ < slots_.size(); });
    return stopped_ ? nullptr : &slots_[made_ % slots_.size()];
  }
  void filled() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++made_;
    }
    made_cv_.notify_one();
  }
  // The writer's next batch, once made.
  const PointBatch& to_write() {
    std::unique_lock<std::mutex> lock(mutex_);
    made_cv_.wait(lock, [&] { return made_ > written_; });
    return slots_[written_ % slots_.size()];
  }
  void written() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++written_;
    }
    written_cv_.notify_one();
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    written_cv_.notify_one();
  }

 private:
  std::vector<PointBatch>& slots_;
  std::mutex mutex_;
  std::condition_variable made_cv_;
  std::condition_variable written_cv_;
  std::size_t made_ = 0;
  std::size_t written_ = 0;
  bool stopped_ = false;
};

// The maker's thread, stopped and joined however the writer leaves: a
// failure the writer throws unwinds through here, and the thread is joined
// before the failure goes on, the pool and the point file's readers after
// it (the locals of process_points, in reverse order), so that nothing
// reads the point unit once the failure reaches the main. What the maker
// meets itself is kept in its batch for the writer.
class MakerThread {
 public:
  MakerThread(BatchRing& ring, PointMaker& maker)
      : ring_(ring), thread_([&ring, &maker] {
          while (PointBatch* batch = ring.to_fill()) {
            maker.fill(*batch);
            // Read before the batch is handed over: it is the writer's then.
            const bool ended = batch->end.ended;
            ring.filled();
            if (ended) return;
          }
        }) {}
  ~MakerThread() {
    ring_.stop();
    thread_.join();
  }
  MakerThread(const MakerThread&) = delete;
  MakerThread& operator=(const MakerThread&) = delete;

 private:
  BatchRing& ring_;
  std::thread thread_;
};

// Threads enough to make the records ahead of the writer, the maker's own
// included: two already keep ahead of a write request, the third is for a
// machine whose requests are quicker; more would only take cores from the
// writer and the rest of the machine (doc/performance.md).
constexpr unsigned MAX_MAKERS = 3;

// A point file shorter than the waiting text for which the plain reader
// starts threads is made on this thread alone: starting the threads would
// cost more than they save (doc/performance.md).
unsigned thread_count(const PointLoopSettings& settings, const Unit& points) {
  if (settings.threads != 0) return settings.threads;
  const std::int64_t size = points.disk_file_size();
  if (size >= 0 && static_cast<std::uint64_t>(size) < settings.plain.min_bytes) return 1;
  return std::min(usable_cores(), MAX_MAKERS + 1);  // the writer and its makers
}

}  // namespace

std::int32_t process_points(const Grid& grid, Unit& points, Unit& results,
                            MissingLookalikes& lookalikes, ProgressLine& progress,
                            const PointLoopSettings& settings) {
  PointLoopCounts counts;
  return process_points(grid, points, results, lookalikes, progress, PointReading{}, counts,
                        settings);
}

std::int32_t process_points(const Grid& grid, Unit& points, Unit& results,
                            MissingLookalikes& lookalikes, ProgressLine& progress,
                            const PointReading& reading, PointLoopCounts& counts,
                            const PointLoopSettings& settings) {
  const std::size_t per_write = std::max<std::size_t>(settings.records_per_write, 1);
  // A pipe or the console may hold the next point only once the record of
  // this one is out: one point at a time there, on this thread.
  const bool ahead = points.is_disk_file();
  const unsigned threads = ahead ? thread_count(settings, points) : 1;

  // The slots; with too little memory for them, one point at a time.
  std::vector<PointBatch> slots(threads > 1 ? std::max<std::size_t>(settings.batches_ahead, 2)
                                            : 1);
  const std::size_t capacity = ahead ? std::max<std::size_t>(settings.batch_points, 1) : 1;
  for (PointBatch& slot : slots)
    if (!slot.allocate(capacity)) {
      slots.resize(1);
      if (!slots[0].allocate(1)) throw_failure(ERR_NO_MEMORY);
      break;
    }

  // The writer has a core of its own; the maker's thread and the pool's
  // share the others. The makers are ahead of the writer, so nothing waits
  // for a batch to begin: their threads sleep as soon as they run out of work.
  ThreadPool pool(threads > 1 && slots.size() > 1 ? std::max(threads - 1, 1u) : 1, false);
  PointMaker maker(grid, points, pool, settings.plain, reading);
  BatchWriter writer{results, per_write, lookalikes, progress, reading.file_name, reading.strict};
  if (slots.size() > 1) {
    BatchRing ring(slots);
    std::unique_ptr<MakerThread> thread;
    try {
      thread = std::make_unique<MakerThread>(ring, maker);
    } catch (const std::exception&) {
      // No thread to be had: the batches are made on this one.
    }
    if (thread) {
      // The writer, its makers started.
      take_file_table_of_own();
      for (;;) {
        const PointBatch& batch = ring.to_write();
        writer.write(batch);
        if (batch.end.ended) {
          // The maker's thread has returned after filling this batch, the
          // last: it is read here without the ring.
          thread.reset();
          writer.finish(batch, points, counts);
          return writer.n;
        }
        ring.written();
      }
    }
  }
  PointBatch& batch = slots[0];
  take_file_table_of_own();
  for (;;) {
    maker.fill(batch);
    writer.write(batch);
    if (batch.end.ended) break;
  }
  writer.finish(batch, points, counts);
  return writer.n;
}

}  // namespace quilmeran
