#include "app/point_batches.hpp"

#include <algorithm>
#include <new>
#include <type_traits>

#include "app/result_record.hpp"
#include "app/shown_line.hpp"
#include "io/whole_record.hpp"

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

// The first of the fields that the statistics read back (id, latitude,
// longitude, height, difference) written as asterisks, or -1: a field too
// narrow for its value is all asterisks, and a number ends in a digit.
int asterisk_field(const char* record) {
  static constexpr std::size_t LAST_COLUMNS[] = {
      field_column(RESULT_RECORD, 1) - 1, field_column(RESULT_RECORD, 2) - 1,
      field_column(RESULT_RECORD, 3) - 1, field_column(RESULT_RECORD, 4) - 1,
      field_column(RESULT_RECORD, 5) - 1};
  for (int field = 0; field < 5; ++field)
    if (record[LAST_COLUMNS[field]] == '*') return field;
  return -1;
}

}  // namespace

bool PointBatch::allocate(std::size_t n) {
  values.reset(new (std::nothrow) double[n * POINT_ITEMS]);
  points.reset(new (std::nothrow) PointRecord[n]);
  records.reset(new (std::nothrow) char[n * RESULT_RECORD_BYTES]);
  marks.reset(new (std::nothrow) std::uint8_t[n]);
  capacity = values && points && records && marks ? n : 0;
  return capacity != 0;
}

PointMaker::PointMaker(const Grid& grid, Unit& points, ThreadPool& pool,
                       const PlainReadSettings& plain, const PointReading& reading)
    : unit_(points), pool_(pool), reader_(points),
      plain_(plain, pool), lookup_(grid), sampler_(grid, reading.interpolation),
      classic_(reading.interpolation.method == Interpolation::bilinear &&
               reading.interpolation.missing_nodes == MissingNodes::none),
      strict_(reading.strict),
      wrap_longitudes_(reading.wrap_longitudes), lon1_(grid.lon1),
      watch_uneven_(!reading.strict) {}

void PointMaker::fill(PointBatch& batch) noexcept {
  batch.count = 0;
  batch.end = PointsEnd{};
  batch.failure = nullptr;
  batch.uneven = UnevenPoint{};
  batch.unreadable = UnreadableRecord{};
  batch.skipped.clear();
  try {
    read_points(batch);
    batch.skipped_total = skipped_;
    make_records(batch);
  } catch (...) {
    // The threads' own bookkeeping could not be had (the report of error
    // 41), or a job failed: the run ends with it once the records made
    // before are written, by the writer, in the order of the file.
    batch.count = 0;
    batch.end = PointsEnd{};
    batch.end.ended = true;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      batch.end.no_memory = true;
    } catch (...) {
      batch.failure = std::current_exception();
    }
    batch.uneven = UnevenPoint{};
    batch.unreadable = UnreadableRecord{};
    batch.skipped.clear();
    batch.skipped_total = skipped_;
  }
}

// Reads the rest of a point from item `item` on as a statement of its own;
// every status is looked at as soon as it comes back.
IoStatus PointMaker::read_point_from(std::uint64_t item) {
  IoStatus status = reader_.try_begin_read();
  for (std::uint64_t k = item; k < POINT_ITEMS && status == IO_OK; ++k) {
    switch (k) {
      case 0: status = reader_.try_read_int32(point_.id); break;
      case 1: status = reader_.try_read_real(point_.lat); break;
      case 2: status = reader_.try_read_real(point_.lon); break;
      case 3: status = reader_.try_read_real(point_.height); break;
      default: status = reader_.try_read_real(point_.observed); break;
    }
  }
  if (status == IO_OK) {
    // Looked at before end_read, which forgets the record.
    uneven_ = watch_uneven_ && !reader_.stands_on_one_line();
    status = reader_.try_end_read();
  }
  return status;
}

// The point just read, the batch's next, which does not stand one to a line:
// kept for the writer, the run's first such point.
void PointMaker::note_uneven(PointBatch& batch) {
  batch.uneven = UnevenPoint{batch.count, reader_.first_text_line(), unit_.record_number()};
  watch_uneven_ = uneven_ = false;
}

// The rest of the batch one line at a time, each line a point or skipped.
void PointMaker::read_whole_lines(PointBatch& batch) {
  double values[POINT_ITEMS];
  while (batch.count < batch.capacity) {
    std::string_view record;
    if (const IoStatus status = unit_.try_read_record(record)) {
      batch.end = PointsEnd{true, status, false, 0, false};
      return;
    }
    switch (read_whole_record(record, values, POINT_INTEGER_ITEMS)) {
      case WholeRecord::Values:
        for (std::uint64_t k = 0; k < POINT_ITEMS; ++k) set_item(point_, k, values[k]);
        batch.points[batch.count++] = point_;
        break;
      case WholeRecord::Empty:
        break;
      case WholeRecord::Other:
        if (skipped_ < REPORTED_LINES_SHOWN)
          batch.skipped.push_back({batch.count, unit_.record_number(), shown_text(record)});
        ++skipped_;
        break;
    }
  }
}

void PointMaker::read_points(PointBatch& batch) {
  // The plain records first, all threads at once; a statement read in
  // plain records sets every member of the point.
  // While a point that does not stand one to a line is looked for, and in
  // the strict reading, the plain records stop before any such point.
  const PlainCursor at = plain_.read(
      unit_,
      PlainStatements{batch.capacity, POINT_ITEMS, POINT_INTEGER_ITEMS, watch_uneven_ || strict_},
      batch.values.get());
  for (std::uint64_t s = 0; s < at.statement; ++s) {
    for (std::uint64_t k = 0; k < POINT_ITEMS; ++k)
      set_item(point_, k, batch.values[s * POINT_ITEMS + k]);
    batch.points[batch.count++] = point_;
  }
  if (batch.count == batch.capacity) return;
  if (strict_) {
    read_whole_lines(batch);
    return;
  }
  // A point that the plain records began goes on where they stopped; it
  // began on the line the plain reader gives, which a failure names.
  if (at.item > 0) {
    for (std::uint64_t k = 0; k < at.item; ++k)
      set_item(point_, k, batch.values[at.statement * POINT_ITEMS + k]);
    if (const IoStatus status = read_point_from(at.item)) {
      batch.end = PointsEnd{true, status, true, at.line, false};
      return;
    }
    // While points that do not stand one to a line are watched for, the
    // plain records never stop inside a point: this one is not watched.
    if (uneven_) [[unlikely]] note_uneven(batch);
    batch.points[batch.count++] = point_;
  }
  // The rest of the batch statement by statement, as the free-format reader
  // reads every point of a pipe or a file that is not plain.
  while (batch.count < batch.capacity) {
    if (const IoStatus status = read_point_from(0)) {
      batch.end = PointsEnd{true, status, reader_.met_text(), reader_.first_text_line(), false};
      return;
    }
    if (uneven_) [[unlikely]] note_uneven(batch);
    batch.points[batch.count++] = point_;
  }
}

void PointMaker::note_unreadable(PointBatch& batch, std::size_t index, int field) {
  const std::lock_guard<std::mutex> lock(unreadable_mutex_);
  if (index < batch.unreadable.index) batch.unreadable = UnreadableRecord{index, field};
}

void PointMaker::make_records(PointBatch& batch) {
  const std::size_t n = batch.count;
  const std::size_t jobs =
      std::clamp<std::size_t>(n / MIN_RECORDS_PER_JOB, 1, std::size_t{pool_.size()} * 4);
  // The loop made for wrapped longitudes or not and for the classic method or
  // another, so that the classic run pays nothing for either.
  const auto make_range = [&](auto wrap, auto classic, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const PointRecord& p = batch.points[i];
      const double lon = wrap ? wrap_longitude(p.lon, lon1_) : p.lon;
      CellBounds bounds;
      const CellCorners corners = lookup_.find_cell_corners(p.lat, lon, bounds);
      ResultRecord r;
      r.id = p.id;
      r.lat = p.lat;
      r.lon = p.lon;
      r.height = p.height;
      r.observed = p.observed;
      bool valued = false;
      if constexpr (classic) {
        r.interpolated = interpolate_bilinear(p.lat, lon, bounds, corners);
        valued = !has_missing_corner(corners);
      } else {
        double value = MISSING_VALUE;
        valued = sampler_.value_in_cell(p.lat, lon, bounds, corners, value);
        r.interpolated = valued ? value : MISSING_VALUE;
      }
      r.difference = p.observed - r.interpolated;
      std::uint8_t mark = valued && prints_as_missing(r.interpolated) ? LOOKALIKE : 0;
      if (!wrap && has_missing_corner(corners)) [[unlikely]] {
        const double wrapped = wrap_longitude(p.lon, lon1_);
        CellBounds wrapped_bounds;
        if (wrapped != p.lon &&
            !has_missing_corner(lookup_.find_cell_corners(p.lat, wrapped, wrapped_bounds)))
          mark = WRAPPABLE;
      }
      batch.marks[i] = mark;
      char* const record = batch.records.get() + i * RESULT_RECORD_BYTES;
      format_result_record(r, record);
      if (const int field = asterisk_field(record); field >= 0) [[unlikely]] {
        if (!unreadable_made_ && (mark == LOOKALIKE || !prints_as_missing(r.interpolated)))
          note_unreadable(batch, i, field);
      }
    }
  };
  const auto make = [&](std::size_t job) {
    const std::size_t first = n * job / jobs;
    const std::size_t last = n * (job + 1) / jobs;
    const auto with_method = [&](auto wrap) {
      if (classic_)
        make_range(wrap, std::true_type{}, first, last);
      else
        make_range(wrap, std::false_type{}, first, last);
    };
    if (wrap_longitudes_)
      with_method(std::true_type{});
    else
      with_method(std::false_type{});
  };
  if (jobs == 1)
    make(0);
  else
    pool_.run(jobs, make);
  if (batch.unreadable.index != UnreadableRecord::NONE) unreadable_made_ = true;
}

}  // namespace quilmeran
