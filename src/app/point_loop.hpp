// The point loop: one result record per point of the point file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/point_record.hpp"
#include "app/progress.hpp"
#include "app/result_record.hpp"
#include "grid/grid.hpp"
#include "grid/interpolation.hpp"
#include "io/plain_records.hpp"

namespace quilmeran {

// How the loop divides its work. The records are the same whatever the
// settings, tiny batches and many threads included, which cross every
// boundary on any machine.
struct PointLoopSettings {
  // 0: the writer and its makers, a usable core each, four threads at most;
  // 1: all on the calling thread.
  unsigned threads = 0;
  std::size_t batch_points = 4096;   // points read and made at a time
  std::size_t batches_ahead = 8;     // batches made ahead of the writing at most
  std::size_t records_per_write = 1024;  // records an interrupt waits for at most
  // The plain point records of one batch are read in slices of this size
  // at most, a thread each.
  PlainReadSettings plain{0, std::size_t{256} << 10, std::size_t{1} << 20};
};

// What the loop counts besides the records.
struct PointLoopCounts {
  std::int64_t skipped_lines = 0;  // lines that the strict reading skipped
  // Points without a grid value that would have one with their longitudes
  // wrapped (counted when they are not).
  std::int32_t wrappable = 0;
};

// Reads unit 21 point by point up to its end or its first unreadable point,
// writes one record per point to unit 22, notes the records that only look
// as if they had no grid value, and returns the number of points. The
// progress line is updated whenever it is due; the caller removes it.
//
// The points of a disk file are read, interpolated and formatted ahead of
// the writing, in batches, on the threads the settings give; one writer, the
// calling thread, passes the records to the file one write request each, in
// order, so the file holds whole records in order at every moment, and
// every failure is met where the point-by-point loop meets it: a refused
// record after all records before it, an unreadable point after the records
// of all points before it. A point file that is not a disk file (a pipe,
// the console) is read point by point, each record written before the next
// point is asked for.
//
// The first point of the classic reading that does not stand one to a line
// gets a warning, written just before its record; the strict reading
// reports the lines it skipped, the first ten before the record that
// follows each, and their count after the last record. The first record of
// a point with a grid value whose fields read back do not all fit gets a
// warning just before it (after the other lines of its point). Returns the
// number of points; `counts` gets what was counted.
std::int32_t process_points(const Grid& grid, Unit& points, Unit& results,
                            MissingLookalikes& lookalikes, ProgressLine& progress,
                            const PointReading& reading, PointLoopCounts& counts,
                            const PointLoopSettings& settings = {});
// The classic reading.
std::int32_t process_points(const Grid& grid, Unit& points, Unit& results,
                            MissingLookalikes& lookalikes, ProgressLine& progress,
                            const PointLoopSettings& settings = {});

}  // namespace quilmeran
