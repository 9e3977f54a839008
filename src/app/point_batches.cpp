#include "app/point_batches.hpp"

#include <algorithm>
#include <new>

namespace quilmeran {

namespace {

// id, lat, lon, height, observed: the id is the one integer item.
constexpr std::uint64_t POINT_ITEMS = 5;
constexpr std::uint64_t POINT_INTEGER_ITEMS = 1;

// A share of a batch's records for one job: enough to pay for the job.
constexpr std::size_t MIN_RECORDS_PER_JOB = 128;

void set_item(PointRecord& p, std::uint64_t item, double value) {
  switch (item) {
    case 0: p.id = static_cast<std::int32_t>(value); break;  // an int32 held exactly
    case 1: p.lat = value; break;
    case 2: p.lon = value; break;
    case 3: p.height = value; break;
    default: p.observed = value; break;
  }
}

}  // namespace

bool PointBatch::allocate(std::size_t n) {
  values.reset(new (std::nothrow) double[n * POINT_ITEMS]);
  points.reset(new (std::nothrow) PointRecord[n]);
  records.reset(new (std::nothrow) char[n * RESULT_RECORD_BYTES]);
  lookalike.reset(new (std::nothrow) bool[n]);
  capacity = values && points && records && lookalike ? n : 0;
  return capacity != 0;
}

PointMaker::PointMaker(const Grid& grid, Unit& points, ThreadPool& pool,
                       const PlainReadSettings& plain)
    : unit_(points), pool_(pool), reader_(points, StatusMode::ReturnStatus),
      plain_(plain, pool), lookup_(grid) {}

void PointMaker::fill(PointBatch& batch) {
  batch.count = 0;
  batch.end = PointsEnd{};
  try {
    read_points(batch);
    make_records(batch);
  } catch (const std::bad_alloc&) {
    // The threads' own bookkeeping could not be had: the run ends with the
    // report of error 41 once the records made before are written.
    batch.count = 0;
    batch.end = PointsEnd{};
    batch.end.ended = true;
    batch.end.no_memory = true;
  }
}

// Reads the rest of a point from item `item` on as a statement of its own;
// every status is looked at as soon as it comes back.
IoStatus PointMaker::read_point_from(std::uint64_t item) {
  IoStatus status = reader_.begin_read();
  for (std::uint64_t k = item; k < POINT_ITEMS && status == IO_OK; ++k) {
    switch (k) {
      case 0: status = reader_.read_int32(point_.id); break;
      case 1: status = reader_.read_real(point_.lat); break;
      case 2: status = reader_.read_real(point_.lon); break;
      case 3: status = reader_.read_real(point_.height); break;
      default: status = reader_.read_real(point_.observed); break;
    }
  }
  if (status == IO_OK) status = reader_.end_read();
  return status;
}

void PointMaker::read_points(PointBatch& batch) {
  // The plain records first, all threads at once; a statement read in
  // plain records sets every member of the point.
  const PlainCursor at =
      plain_.read(unit_, PlainStatements{batch.capacity, POINT_ITEMS, POINT_INTEGER_ITEMS},
                  batch.values.get());
  for (std::uint64_t s = 0; s < at.statement; ++s) {
    for (std::uint64_t k = 0; k < POINT_ITEMS; ++k)
      set_item(point_, k, batch.values[s * POINT_ITEMS + k]);
    batch.points[batch.count++] = point_;
  }
  if (batch.count == batch.capacity) return;
  // A point that the plain records began goes on where they stopped; it
  // began on the line the plain reader gives, which a failure names.
  if (at.item > 0) {
    for (std::uint64_t k = 0; k < at.item; ++k)
      set_item(point_, k, batch.values[at.statement * POINT_ITEMS + k]);
    if (const IoStatus status = read_point_from(at.item)) {
      batch.end = PointsEnd{true, status, true, at.line, false};
      return;
    }
    batch.points[batch.count++] = point_;
  }
  // The rest of the batch statement by statement, as the free-format reader
  // reads every point of a pipe or a file that is not plain.
  while (batch.count < batch.capacity) {
    if (const IoStatus status = read_point_from(0)) {
      batch.end = PointsEnd{true, status, reader_.met_text(), reader_.first_text_line(), false};
      return;
    }
    batch.points[batch.count++] = point_;
  }
}

void PointMaker::make_records(PointBatch& batch) const {
  const std::size_t n = batch.count;
  const std::size_t jobs =
      std::clamp<std::size_t>(n / MIN_RECORDS_PER_JOB, 1, std::size_t{pool_.size()} * 4);
  const auto make = [&](std::size_t job) {
    const std::size_t first = n * job / jobs;
    const std::size_t last = n * (job + 1) / jobs;
    for (std::size_t i = first; i < last; ++i) {
      const PointRecord& p = batch.points[i];
      CellBounds bounds;
      const CellCorners corners = lookup_.find_cell_corners(p.lat, p.lon, bounds);
      ResultRecord r;
      r.id = p.id;
      r.lat = p.lat;
      r.lon = p.lon;
      r.height = p.height;
      r.observed = p.observed;
      r.interpolated = interpolate_bilinear(p.lat, p.lon, bounds, corners);
      r.difference = p.observed - r.interpolated;
      batch.lookalike[i] = !has_missing_corner(corners) && prints_as_missing(r.interpolated);
      format_result_record(r, batch.records.get() + i * RESULT_RECORD_BYTES);
    }
  };
  if (jobs == 1)
    make(0);
  else
    pool_.run(jobs, make);
}

}  // namespace quilmeran
