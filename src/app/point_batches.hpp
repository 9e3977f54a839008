// Points read and their records made ahead of the writing, a batch at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/point_loop.hpp"
#include "grid/interpolate.hpp"
#include "textio/free_format.hpp"
#include "textio/plain_records.hpp"
#include "textio/thread_pool.hpp"

namespace quilmeran {

// How the points ended, kept until the records before the end are written.
struct PointsEnd {
  bool ended = false;
  IoStatus status = IO_OK;       // of the read that failed
  bool met_text = false;         // the failed statement had begun
  std::int64_t first_line = 0;   // the line of its first text
  bool no_memory = false;        // reading ahead ran out of memory
};

// One batch: its points, their records and what the batch ends with.
struct PointBatch {
  // Room for `capacity` points; false when the memory cannot be had.
  bool allocate(std::size_t capacity);

  std::size_t capacity = 0;
  std::size_t count = 0;                   // points read into it
  std::unique_ptr<double[]> values;        // 5 a point, for the plain reader
  std::unique_ptr<PointRecord[]> points;
  std::unique_ptr<char[]> records;         // RESULT_RECORD_BYTES a point
  std::unique_ptr<bool[]> lookalike;       // the record only looks missing
  PointsEnd end;                           // the points end after this batch
};

// Reads points from a unit into batches and makes their records: the plain
// records through the plain-record reader on every thread of the pool, the
// rest through the free-format reader from exactly where it stopped, and
// the records on every thread. It reports nothing: what it meets is kept in
// the batch for the writer, which meets it in the order of the file.
class PointMaker {
 public:
  PointMaker(const Grid& grid, Unit& points, ThreadPool& pool, const PlainReadSettings& plain);

  // Fills the batch with the next points and their records, up to its
  // capacity or the end of the points.
  void fill(PointBatch& batch);

 private:
  void read_points(PointBatch& batch);
  IoStatus read_point_from(std::uint64_t item);
  void make_records(PointBatch& batch) const;

  Unit& unit_;
  ThreadPool& pool_;
  FreeFormatReader reader_;
  PlainRecordReader plain_;
  CellLookup lookup_;
  // The last point read: members that a read leaves unchanged keep its values.
  PointRecord point_;
};

}  // namespace quilmeran
