// Points read and their records made ahead of the writing, a batch at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/point_record.hpp"
#include "grid/interpolate.hpp"
#include "io/free_format.hpp"
#include "io/plain_records.hpp"
#include "runtime/thread_pool.hpp"

namespace quilmeran {

// How the points ended, kept until the records before the end are written.
struct PointsEnd {
  bool ended = false;
  IoStatus status = IO_OK;       // of the read that failed
  bool met_text = false;         // the failed statement had begun
  std::int64_t first_line = 0;   // the line of its first text
  bool no_memory = false;        // reading ahead ran out of memory
};

// The first point of the run that does not stand one to a line: it takes
// its values from lines first_line to last_line, or, on one line, leaves
// text after its values unread.
struct UnevenPoint {
  static constexpr std::size_t NONE = SIZE_MAX;
  std::size_t index = NONE;  // in its batch
  std::int64_t first_line = 0;
  std::int64_t last_line = 0;
};

// What the writer notes of a record besides writing it.
enum RecordMark : std::uint8_t {
  LOOKALIKE = 1,  // it only looks as if it had no grid value
  WRAPPABLE = 2,  // no grid value, but one with its longitude wrapped
};

// The first record of a batch that the statistics read back (its point has
// a grid value) in which one of the fields read back is asterisks.
struct UnreadableRecord {
  static constexpr std::size_t NONE = SIZE_MAX;
  std::size_t index = NONE;  // in its batch
  int field = 0;             // the first of its fields written as asterisks
};

// A line that the strict reading skipped, reported by the writer before the
// record of the next point.
struct SkippedLine {
  std::size_t points_before = 0;  // of its batch
  std::int64_t line = 0;
  std::string text;
};

// One batch: its points, their records and what the batch ends with. It
// belongs to one thread at a time, as the ring of batches hands it over
// (the maker's, then the writer's); the pool's jobs fill parts of it that
// do not overlap, within one run of the pool.
struct PointBatch {
  // Room for `capacity` points; false when the memory cannot be had.
  bool allocate(std::size_t capacity);

  std::size_t capacity = 0;
  std::size_t count = 0;                   // points read into it
  std::unique_ptr<double[]> values;        // 5 a point, for the plain reader
  std::unique_ptr<PointRecord[]> points;
  std::unique_ptr<char[]> records;         // RESULT_RECORD_BYTES a point
  std::unique_ptr<std::uint8_t[]> marks;   // RecordMark bits, a record each
  PointsEnd end;                           // the points end after this batch
  std::exception_ptr failure;              // what else ended them, for the writer to throw
  UnevenPoint uneven;
  UnreadableRecord unreadable;
  std::vector<SkippedLine> skipped;        // the first of the run, with their text
  std::int64_t skipped_total = 0;          // lines skipped up to this batch's end
};

// Reads points from a unit into batches and makes their records: the plain
// records through the plain-record reader on every thread of the pool, the
// rest through the free-format reader from exactly where it stopped, and
// the records on every thread. It reports nothing: what it meets is kept in
// the batch for the writer, which meets it in the order of the file.
// Used by one thread at a time (the maker's thread, else the writer's),
// which alone reads the point unit while the loop runs; its pool's threads
// work only inside fill.
class PointMaker {
 public:
  PointMaker(const Grid& grid, Unit& points, ThreadPool& pool, const PlainReadSettings& plain,
             const PointReading& reading);

  // Fills the batch with the next points and their records, up to its
  // capacity or the end of the points. Never throws: a failure ends the
  // points in the batch (`end.no_memory` for memory that could not be had,
  // `failure` for anything else), for the writer to meet after the records
  // before it; the maker's thread has no one else to hand it to.
  void fill(PointBatch& batch) noexcept;

 private:
  void read_points(PointBatch& batch);
  void read_whole_lines(PointBatch& batch);
  IoStatus read_point_from(std::uint64_t item);
  void note_uneven(PointBatch& batch);
  void make_records(PointBatch& batch);
  void note_unreadable(PointBatch& batch, std::size_t index, int field);

  Unit& unit_;
  ThreadPool& pool_;
  FreeFormatReader reader_;
  PlainRecordReader plain_;
  CellLookup lookup_;
  // Another method than the classic, in the cell that the lookup found.
  GridSampler sampler_;
  const bool classic_;
  // The last point read: members that a read leaves unchanged keep its values.
  PointRecord point_;
  const bool strict_;
  const bool wrap_longitudes_;
  const double lon1_;
  // Until the first point that does not stand one to a line is found.
  bool watch_uneven_;
  bool uneven_ = false;  // the point just read is the first such point
  std::int64_t skipped_ = 0;
  // Whether a batch before held a record that cannot be read back (only the
  // first of the run is told); the makers' threads note the first of a
  // batch under the lock.
  bool unreadable_made_ = false;
  std::mutex unreadable_mutex_;
};

}  // namespace quilmeran
