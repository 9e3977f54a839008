#include "io/plain_records.hpp"

#include <algorithm>
#include <condition_variable>
#include <bit>
#include <cassert>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "io/grow_block.hpp"
#include "io/line_end.hpp"
#include "numbers/char_classes.hpp"
#include "numbers/numeric_text.hpp"
#include "runtime/first_touch.hpp"
#include "runtime/run_environment.hpp"
#include "runtime/thread_pool.hpp"

namespace quilmeran {

namespace {

// The count of a record is one byte: the number of its values up to 253,
// LONG_RECORD for more (the number is kept aside), NOT_PLAIN for a record
// that holds anything but numeric text, blanks and tabs.
constexpr std::uint8_t MAX_SHORT_COUNT = 253;
constexpr std::uint8_t LONG_RECORD = 254;
constexpr std::uint8_t NOT_PLAIN = 255;
// A record of 254 values or more holds at least this many bytes (a digit
// and a blank each, the last value without its blank, and the line end), so
// a text of n bytes holds at most n / 508 such records.
constexpr std::size_t MIN_LONG_RECORD_BYTES = 2 * (MAX_SHORT_COUNT + 1);

// A file is cut into slices, one job each, taken in order, so that a thread
// that the system runs late does less of the work: at least this many per
// thread. A slice of text is read into memory of its job's own, which the
// next job reuses, so that the text is not written into pages touched for
// the first time, which cost more than their reading.
constexpr std::size_t SLICES_PER_THREAD = 4;
// A slice no shorter than this, where the settings allow.
constexpr std::size_t MIN_SLICE_BYTES = std::size_t{4} << 10;
// Read with a slice beyond its end, for its last record's end; more where
// that record is longer.
constexpr std::size_t READ_MARGIN = std::size_t{4} << 10;
// A record longer than this is left to the free-format reader.
constexpr std::size_t MAX_RECORD_BYTES = std::size_t{16} << 20;
// The text a call reads is the last call's bytes a statement times its
// statements and this: the slices read past the statements' end are read in
// vain, and a pass that ends short is followed by another.
constexpr double ESTIMATE_MARGIN = 1.05;
// Values of fewer bytes are touched where the copies put them (a batch of
// points, whose block is reused, mostly touched already).
constexpr std::size_t MIN_TOUCHED_BYTES = std::size_t{4} << 20;
// Text enough to pay for a thread of the reader's own.
constexpr std::uint64_t BYTES_PER_THREAD = std::uint64_t{2} << 20;
// How many slices a thread counts ahead of the placing at most: enough to
// go on while one thread is run late (a page touched for the first time may
// take it milliseconds), few enough to hold little text.
constexpr std::size_t SLICES_AHEAD_PER_THREAD = 4;

// The bits set in a block's mask. Not every x86-64 has the instruction
// that counts them, and without it the compiler makes std::popcount a call
// to a library routine; these dozen instructions inline cost less.
unsigned count_bits(std::uint32_t mask) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
  return static_cast<unsigned>(std::popcount(mask));
#else
  mask = mask - ((mask >> 1) & 0x55555555u);
  mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0Fu;
  return (mask * 0x01010101u) >> 24;
#endif
}

// Counts the values of a record; false when the record is not plain (a
// comma, a slash, a quote, a letter T or F, a Ctrl-Z, a CR before another CR:
// those take the free-format reader's general path). The bytes from p up to
// `readable` may be read, those after the record's end in vain.
bool count_values(const char* p, const char* end, const char* readable, std::uint64_t& count) {
  // Without branches on the characters: a value begins wherever numeric
  // text follows a blank or the record's start.
  std::uint64_t starts = 0;
  bool other = false;
  std::uint32_t blank_before = 1;  // the blank before byte 0 of a block
  for (; p < end && static_cast<std::size_t>(readable - p) >= CLASS_BLOCK; p += CLASS_BLOCK) {
    const auto left = static_cast<std::size_t>(end - p);
    const std::uint32_t in_record = left >= CLASS_BLOCK ? WHOLE_BLOCK : (1u << left) - 1;
    const BlockClasses b = classes_of_block(p);
    const std::uint32_t blank = b.blank & in_record;
    const std::uint32_t numeric = b.numeric & in_record;
    starts += count_bits(numeric & ((blank << 1) | blank_before));
    other |= (blank | numeric) != in_record;
    blank_before = blank >> (CLASS_BLOCK - 1);
  }
  // Where the block ended in anything but a blank, only whether it was
  // numeric text matters: after any other byte the record is not plain.
  CharClass previous = blank_before != 0 ? CharClass::Blank : CharClass::Numeric;
  for (; p < end; ++p) {
    const CharClass c = class_of(*p);
    starts += (previous == CharClass::Blank) & (c == CharClass::Numeric);
    other |= c == CharClass::Other;
    previous = c;
  }
  count = starts;
  return !other;
}

// Moves the cursor over the record on line `line` of `count` values: the
// statement takes what it still needs, and what is left of the record after
// its last value is never read, as at the end of every statement.
void advance(PlainCursor& at, std::uint64_t count, std::uint64_t items, std::int64_t line) {
  if (at.item == 0 && count > 0) at.line = line;
  const std::uint64_t taken = std::min(count, items - at.item);
  at.item += taken;
  if (at.item == items) {
    ++at.statement;
    at.item = 0;
  }
}

// Converts one value of numeric text at p, which a blank, a tab or the
// record's end closes, as the free-format reader does for its item: the
// plain fast path inline (a real's words may be read up to `readable`),
// else the general way of numbers. Returns the end of the value, or
// nullptr at a failure, which the free-format reader is left to report.
const char* convert_value(const char* p, const char* end, const char* readable, bool integer,
                          double& value) {
  if (integer) {
    std::int32_t converted = 0;
    ParseResult r = parse_plain_int32(p, end, converted);
    if (r.status != ParseStatus::Ok) {
      r = parse_any_int32_at(p, end, converted);
      if (r.status != ParseStatus::Ok) return nullptr;
    }
    value = converted;
    return r.ptr;
  }
  const ParseResult r = parse_plain_real_in_text(p, end, readable, value);
  if (r.status == ParseStatus::Ok) return r.ptr;
  const ParseResult general = parse_any_real_at(p, end, value);
  return general.status == ParseStatus::Ok ? general.ptr : nullptr;
}

// Converts the values of one plain record into their places from `at` on.
// Returns false at a failure.
bool convert_plain_record(const RecordSpan& r, const char* readable, PlainCursor& at,
                          double* values, const PlainStatements& shape) {
  const char* p = r.begin;
  for (;;) {
    while (p < r.end && class_of(*p) == CharClass::Blank) ++p;
    if (p == r.end) return true;
    double& item = values[at.statement * shape.items + at.item];
    p = convert_value(p, r.end, readable, at.item < shape.integer_items, item);
    if (p == nullptr) return false;
    if (++at.item == shape.items) {
      ++at.statement;
      at.item = 0;
      return true;
    }
  }
}

// Converts the values of a record of reals into `out`, as many as it holds;
// false where the record is not plain or a value does not convert (the
// free-format reader is left to read it, or to report the failure). `out`
// has room for a value in every second byte of the record, and more.
bool convert_reals(const char* p, const char* end, const char* readable, double* out,
                   std::uint64_t& count) {
  std::uint64_t n = 0;
  for (;;) {
    while (p < end && is_blank_or_tab(*p)) ++p;
    if (p == end) break;
    // The fast path inline here, as convert_value takes it.
    const ParseResult r = parse_plain_real_in_text(p, end, readable, out[n]);
    if (r.status == ParseStatus::Ok) {
      p = r.ptr;
    } else {
      if (class_of(*p) != CharClass::Numeric) return false;
      const ParseResult general = parse_any_real_at(p, end, out[n]);
      if (general.status != ParseStatus::Ok) return false;
      p = general.ptr;
    }
    if (p < end && !is_blank_or_tab(*p)) return false;
    ++n;
  }
  count = n;
  return true;
}

// The counts of a slice's records in order; only a NOT_PLAIN record has
// no count.
class CountReader {
 public:
  CountReader(const std::uint8_t* counts, const std::uint64_t* long_counts)
      : counts_(counts), long_counts_(long_counts) {}
  bool plain(std::size_t j) const { return counts_[j] != NOT_PLAIN; }
  // The count of record j; called for every record in order.
  std::uint64_t next(std::size_t j) {
    return counts_[j] == LONG_RECORD ? long_counts_[long_++] : counts_[j];
  }

 private:
  const std::uint8_t* counts_;
  const std::uint64_t* long_counts_;
  std::size_t long_ = 0;
};

// Where the values of the records read so far end, and the record after
// them: its line and its place in the file.
struct Place {
  PlainCursor at;
  std::int64_t line = 0;
  std::int64_t offset = 0;
};

unsigned thread_count(const PlainReadSettings& settings) {
  if (settings.threads != 0) return settings.threads;
  // One thread, on one core, leaves the text to the free-format reader,
  // which reads it once where this reader counts, places and converts it;
  // on two cores the passes shared by both threads are already the faster.
  return usable_cores();
}

}  // namespace

// A job's text: its slice of the file and past it to the end of its last
// record, then a count for each record that begins in the slice.
struct PlainRecordReader::SliceText {
  std::unique_ptr<char[]> text;
  std::size_t capacity = 0;
  std::size_t size = 0;   // bytes read
  bool file_end = false;  // the file ended after them
  std::unique_ptr<std::uint8_t[]> counts;
  std::unique_ptr<std::uint64_t[]> long_counts;  // one per LONG_RECORD, in order
  std::size_t count_capacity = 0;
  // The values of the records in order, where the statements hold reals
  // only: converted before their places are known.
  std::unique_ptr<double[]> reals;
  std::size_t real_capacity = 0;

  // Room for a slice of `bytes` and its counts; false when the memory
  // cannot be had.
  bool reserve(std::size_t bytes) {
    if (count_capacity < bytes) {
      // A record holds at least one byte, and a long one at least
      // MIN_LONG_RECORD_BYTES.
      counts.reset(new (std::nothrow) std::uint8_t[bytes]);
      long_counts.reset(new (std::nothrow) std::uint64_t[bytes / MIN_LONG_RECORD_BYTES + 1]);
      count_capacity = counts && long_counts ? bytes : 0;
      if (count_capacity == 0) return false;
    }
    return capacity >= bytes + READ_MARGIN || grow(bytes + READ_MARGIN);
  }

  // Room for the values of `bytes` more of text after `used` values.
  bool reserve_reals(std::size_t used, std::size_t bytes) {
    const std::size_t wanted = used + bytes / 2 + 1;
    if (real_capacity >= wanted) return true;
    const std::size_t room = std::max(wanted, real_capacity * 2);
    if (!grow_block(reals, used, room)) return false;
    real_capacity = room;
    return true;
  }

  bool grow(std::size_t wanted) {
    if (!grow_block(text, size, wanted)) return false;
    capacity = wanted;
    return true;
  }

  // Reads up to `bytes` more, from the file's place `from` + size on; false
  // where the system refused.
  bool read_more(const Unit& u, std::int64_t from, std::size_t bytes) {
    if (capacity - size < bytes && !grow(size + bytes)) return false;
    const std::size_t last = size + bytes;
    while (size < last) {
      const std::int64_t got =
          u.read_at(from + static_cast<std::int64_t>(size), text.get() + size, last - size);
      if (got < 0) return false;
      if (got == 0) {
        file_end = true;
        break;
      }
      size += static_cast<std::size_t>(got);
    }
    return true;
  }
};

// The records that begin in a slice, in its text.
struct SliceRecords {
  std::size_t first = 0;  // where the first begins
  std::size_t end = 0;    // where the last ends, its line end included
  std::size_t count = 0;
};

// What a slice's job found and where the placing put it. All but `failed`
// and `failure` are set under the pass's lock.
struct PlainRecordReader::SliceState {
  bool counted = false;  // `text` and `records` are set, `readable` tells
  bool readable = false;
  std::unique_ptr<SliceText> text;
  SliceRecords records;
  Place start;           // where its first record's values go
  Place end;             // after its records or, `stopped`, at its first not to read
  bool stopped = false;
  std::size_t taken = 0;  // its records that the statements take
  // Set by the job that converts the slice's records after the placing.
  bool failed = false;
  Place failure;
};

// Reads the slices of one pass and counts the values of their records.
// Thread safe: any job counts its slice on a text of its own, and the unit
// is only read by position.
class PlainRecordReader::SliceCounter {
 public:
  SliceCounter(const Unit& u, const PlainStatements& shape, std::int64_t first,
               std::int64_t file_size, std::size_t slice_bytes)
      : unit_(u), shape_(shape), first_(first), file_size_(file_size), slice_bytes_(slice_bytes) {}

  // Reads slice k and counts the values of each record that begins in it
  // (converts them, for reals); false where the records cannot be told (a
  // read refused, no memory). A record that cannot be read whole, or is not
  // plain, is counted NOT_PLAIN and ends the counting.
  bool count(SliceText& t, std::size_t k, SliceRecords& records) const noexcept {
    const std::int64_t begin = first_ + static_cast<std::int64_t>(k * slice_bytes_);
    const std::int64_t limit = std::min(file_size_, begin + static_cast<std::int64_t>(slice_bytes_));
    // From the byte before the slice on: a record begins in the slice after
    // the first line end from that byte on.
    const std::int64_t from = k == 0 ? begin : begin - 1;
    const auto span = static_cast<std::size_t>(limit - from);
    t.size = 0;
    t.file_end = false;
    if (!t.reserve(span) || !t.read_more(unit_, from, span + READ_MARGIN)) return false;
    std::size_t p = 0;
    if (k > 0) {
      const void* lf = std::memchr(t.text.get(), '\n', std::min(t.size, span - 1));
      if (lf == nullptr) return true;
      p = static_cast<std::size_t>(static_cast<const char*>(lf) - t.text.get()) + 1;
    }
    records.first = p;
    std::size_t long_records = 0;
    std::size_t reals = 0;
    while (p < span) {
      const LineEnd end = find_line_end(t, from, p);
      const char* const lf = end.lf;
      if (!end.whole) {
        t.counts[records.count++] = NOT_PLAIN;
        records.end = p;
        return true;
      }
      const char* const data = t.text.get();
      if (lf == nullptr && p == t.size) break;  // the file ends before the slice does
      const char* const record = data + p;
      const char* const stop = lf != nullptr ? record_end(record, lf) : data + t.size;
      std::uint64_t count = 0;
      std::uint8_t& c = t.counts[records.count++];
      const bool plain =
          shape_.integer_items == 0
              ? t.reserve_reals(reals, static_cast<std::size_t>(stop - record)) &&
                    convert_reals(record, stop, data + t.size, t.reals.get() + reals, count)
              : count_values(record, stop, data + t.size, count);
      reals += count;
      if (!plain) {
        // Read by the free-format reader, which gives the values or the
        // failure; the counting ends.
        c = NOT_PLAIN;
        records.end = p;
        return true;
      }
      if (count > MAX_SHORT_COUNT) {
        c = LONG_RECORD;
        t.long_counts[long_records++] = count;
      } else {
        c = static_cast<std::uint8_t>(count);
      }
      p = lf != nullptr ? static_cast<std::size_t>(lf - data) + 1 : t.size;
    }
    records.end = p;
    return true;
  }

 private:
  // The line end of the record at p, read on for it where the text ends
  // first: nullptr at the file's end; not `whole` where the record cannot
  // be read whole (longer than MAX_RECORD_BYTES, or a read refused).
  struct LineEnd {
    const char* lf;
    bool whole;
  };
  LineEnd find_line_end(SliceText& t, std::int64_t from, std::size_t p) const {
    std::size_t searched = p;
    for (;;) {
      const char* const lf =
          static_cast<const char*>(std::memchr(t.text.get() + searched, '\n', t.size - searched));
      if (lf != nullptr || t.file_end) return {lf, true};
      searched = t.size;
      if (t.size - p > MAX_RECORD_BYTES || !t.read_more(unit_, from, t.size)) return {nullptr, false};
    }
  }

  const Unit& unit_;
  const PlainStatements shape_;
  const std::int64_t first_;  // where slice 0 begins
  const std::int64_t file_size_;
  const std::size_t slice_bytes_;
};

// The placing of one pass: the counted slices placed in order, each where
// the one before ends, by whichever job finds the next one counted, and the
// placed slices whose values wait to be filled in.
//
// Thread safe: every member is read and written under the one lock. A job
// waits in wait_for_room while its slice lies too far ahead of the placing;
// that wait ends only because the jobs take their slices in increasing
// order (as ThreadPool::run hands them out) and every job that takes slice
// k calls counted(k), whatever befalls its slice (the jobs never throw): the
// next slice to place is then always taken, by a job that does not wait.
class PlainRecordReader::SlicePlacing {
 public:
  SlicePlacing(PlainRecordReader& reader, const PlainStatements& shape, std::size_t slices_ahead)
      : reader_(reader), shape_(shape), slices_ahead_(slices_ahead) {}

  // Before the jobs: the first `slices` slices from `start` on, none counted.
  // Throws std::bad_alloc where the room for them cannot be had.
  void begin(const Place& start, std::size_t slices) {
    start_ = start;
    slices_ = slices;
    SliceState* const states = reader_.states_.get();
    for (std::size_t k = 0; k < slices; ++k) states[k] = SliceState{};
    to_fill_.reserve(slices);
  }

  // Whether slice k is to be read: not after a slice that stopped. A job
  // waits while its slice lies too far ahead of the placing, so that the
  // texts held for placing stay few; the next slice to place never waits.
  bool wait_for_room(std::size_t k) noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || k < next_to_place_ + slices_ahead_; });
    return !stopped_;
  }

  // Slice k counted (its text, when it has one, and its records), and every
  // slice that can be placed after it placed.
  void counted(std::size_t k, bool readable, std::unique_ptr<SliceText> text,
               const SliceRecords& records) noexcept {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      SliceState& s = reader_.states_.get()[k];
      s.counted = true;
      s.readable = readable;
      s.text = std::move(text);
      s.records = records;
      place_counted();
    }
    room_.notify_all();
  }

  // A placed slice whose values are not yet filled in, taken by the caller;
  // nullptr when none waits.
  SliceState* next_to_fill() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (to_fill_.empty()) return nullptr;
    const std::size_t j = to_fill_.back();
    to_fill_.pop_back();
    return &reader_.states_.get()[j];
  }

 private:
  // Places the counted slices from the next to place on, in order: where
  // each one's values go, and where the statements stop. Under the lock.
  void place_counted() {
    SliceState* const states = reader_.states_.get();
    for (; next_to_place_ < slices_ && states[next_to_place_].counted; ++next_to_place_) {
      SliceState& s = states[next_to_place_];
      s.start = next_to_place_ == 0 ? start_ : states[next_to_place_ - 1].end;
      s.end = s.start;
      if (stopped_ || !s.readable) {
        // Nothing of this slice is read: the free-format reader reads on
        // from the record after the slice before.
        s.stopped = stopped_ = true;
        if (s.text) reader_.give_back(std::move(s.text));
        continue;
      }
      place(s);
      if (s.taken > 0)
        to_fill_.push_back(next_to_place_);  // room for every slice was made
      else
        reader_.give_back(std::move(s.text));
    }
  }

  // Where the statements take a readable slice's records to, from its start
  // on, and whether they stop inside it.
  void place(SliceState& s) {
    const SliceText& t = *s.text;
    CountReader counts(t.counts.get(), t.long_counts.get());
    std::size_t stop = s.records.count;
    for (std::size_t j = 0; j < s.records.count; ++j) {
      const bool take = s.end.at.statement < shape_.count && counts.plain(j);
      const std::uint64_t count = take ? counts.next(j) : 0;
      if (!take || (shape_.whole_records && count != 0 && count != shape_.items)) {
        stop = j;
        break;
      }
      advance(s.end.at, count, shape_.items, s.end.line++);
    }
    const char* const first = t.text.get() + s.records.first;
    const char* end = t.text.get() + s.records.end;
    if (stop < s.records.count) {
      const char* const readable = t.text.get() + t.size;
      end = first;
      for (std::size_t j = 0; j < stop; ++j) end = record_at(end, readable).next;
      s.stopped = stopped_ = true;
    }
    s.end.offset += end - first;
    s.taken = stop;
  }

  PlainRecordReader& reader_;
  const PlainStatements shape_;
  const std::size_t slices_ahead_;
  Place start_;
  std::size_t slices_ = 0;
  std::mutex mutex_;
  std::condition_variable room_;
  std::size_t next_to_place_ = 0;
  bool stopped_ = false;
  std::vector<std::size_t> to_fill_;
};

// Copies or converts the values of placed slices into their places. Thread
// safe: the slices' places do not overlap, and the pages of the values are
// touched through the pass's FirstTouch, which any thread may call.
class PlainRecordReader::SliceFiller {
 public:
  SliceFiller(const PlainStatements& shape, double* values, FirstTouch& first_touch)
      : shape_(shape), values_(values), first_touch_(first_touch) {}

  // The slice's values, from its start to its end; where one does not
  // convert, the slice is marked failed with where the free-format reader
  // takes over.
  void fill(SliceState& s) const noexcept {
    const SliceText& t = *s.text;
    first_touch_.before_writing(values_ + s.start.at.statement * shape_.items + s.start.at.item,
                                values_ + s.end.at.statement * shape_.items + s.end.at.item);
    if (shape_.integer_items == 0) {
      place_reals(t, s.start.at, s.taken);
    } else {
      const char* const readable = t.text.get() + t.size;
      const char* const first = t.text.get() + s.records.first;
      const char* p = first;
      PlainCursor cursor = s.start.at;
      for (std::size_t j = 0; j < s.taken; ++j) {
        const RecordSpan r = record_at(p, readable);
        if (!convert_plain_record(r, readable, cursor, values_, shape_)) {
          // Where the free-format reader takes over: before this record.
          s.failure = s.start;
          CountReader counts(t.counts.get(), t.long_counts.get());
          for (std::size_t i = 0; i < j; ++i)
            advance(s.failure.at, counts.next(i), shape_.items, s.failure.line++);
          s.failure.offset += p - first;
          s.failed = true;
          break;
        }
        p = r.next;
      }
    }
  }

 private:
  // Copies the converted values of the first `records` records into their
  // places from `at` on: the values that a statement takes of each record.
  void place_reals(const SliceText& t, PlainCursor at, std::size_t records) const {
    CountReader counts(t.counts.get(), t.long_counts.get());
    const double* from = t.reals.get();
    for (std::size_t j = 0; j < records; ++j) {
      const std::uint64_t count = counts.next(j);
      const std::uint64_t taken = std::min(count, shape_.items - at.item);
      std::copy_n(from, taken, values_ + at.statement * shape_.items + at.item);
      from += count;
      at.item += taken;
      if (at.item == shape_.items) {
        ++at.statement;
        at.item = 0;
      }
    }
  }

  const PlainStatements shape_;
  double* const values_;
  FirstTouch& first_touch_;
};

// One pass over the file from `start` on, a job for each slice, taken in
// order. Each job reads the records that begin in its slice and counts
// their values (converts them, where the statements hold reals only); the
// slices are placed in order, each where the one before ends, by the job
// that finds the next one counted; then any job copies or converts a placed
// slice's values into their places. No job waits for another's slice: one
// that the system runs late holds back only the placing of the slices after
// its own, which the others go on counting meanwhile, a few at most.
//
// The jobs share the placing, under its lock, and the FirstTouch of the
// values; each slice's text is its job's alone until counted, then the
// placing's, then the one job's that fills it in. The texts go back to the
// reader, which hands them out under a lock of its own.
class PlainRecordReader::SliceRun {
 public:
  SliceRun(PlainRecordReader& reader, const Unit& u, const PlainStatements& shape, double* values,
           std::int64_t file_size, std::size_t slice_bytes, std::size_t slices_ahead)
      : reader_(reader), unit_(u), shape_(shape), values_(values), file_size_(file_size),
        slice_bytes_(slice_bytes), placing_(reader, shape, slices_ahead),
        filler_(shape, values, first_touch_) {}

  // The first `slices` slices from `start` on; returns where the statements
  // got, and whether they stopped short of the slices' end.
  Place run(ThreadPool& pool, const Place& start, std::size_t slices, bool& stopped) {
    const SliceCounter counter(unit_, shape_, start.offset, file_size_, slice_bytes_);
    placing_.begin(start, slices);
    // The pages of a grid's values are touched a page table's span at a
    // time, each span by one job, before the copies reach it: on many cores
    // the copies' own first touches were slower (doc/performance.md).
    first_touch_.plan(
        reinterpret_cast<char*>(values_ + start.at.statement * shape_.items + start.at.item),
        reinterpret_cast<char*>(values_ + shape_.count * shape_.items), MIN_TOUCHED_BYTES);
    pool.run(slices, [this, &counter](std::size_t k) { run_slice(counter, k); });
    return outcome(start, slices, stopped);
  }

 private:
  // The job of slice k. It never throws: the placing's wait holds only as
  // long as every slice taken is counted (a slice that cannot be read, for
  // want of memory or a refused read, is counted unreadable and left to the
  // free-format reader, which meets the failure again and reports it).
  void run_slice(const SliceCounter& counter, std::size_t k) noexcept {
    std::unique_ptr<SliceText> text;
    SliceRecords records;
    bool readable = false;
    // The first jobs each touch a span of the values, before their slices.
    first_touch_.touch_next();
    if (placing_.wait_for_room(k)) {
      text = reader_.take_text();
      readable = text && counter.count(*text, k, records);
    }
    placing_.counted(k, readable, std::move(text), records);
    // The placed slices' values, whichever job counted them.
    while (SliceState* s = placing_.next_to_fill()) {
      filler_.fill(*s);
      reader_.give_back(std::move(s->text));
    }
  }

  // The first slice that failed or stopped, else the last.
  Place outcome(const Place& start, std::size_t slices, bool& stopped) const {
    const SliceState* const states = reader_.states_.get();
    stopped = false;
    for (std::size_t k = 0; k < slices; ++k) {
      const SliceState& s = states[k];
      stopped = s.failed || s.stopped;
      if (s.failed) return s.failure;
      if (s.stopped || k + 1 == slices) return s.end;
    }
    return start;
  }

  PlainRecordReader& reader_;
  const Unit& unit_;
  const PlainStatements shape_;
  double* const values_;
  const std::int64_t file_size_;
  const std::size_t slice_bytes_;
  FirstTouch first_touch_;
  SlicePlacing placing_;
  SliceFiller filler_;
};

PlainRecordReader::PlainRecordReader(PlainReadSettings settings)
    : settings_(settings), threads_(thread_count(settings)) {
  settings_.slice_bytes = std::max<std::size_t>(settings_.slice_bytes, 1);
}

PlainRecordReader::PlainRecordReader(PlainReadSettings settings, ThreadPool& pool)
    : settings_(settings), threads_(pool.size()), shared_pool_(&pool) {
  assert(settings.threads == 0 && "the shared pool's threads are the reader's");
  settings_.slice_bytes = std::max<std::size_t>(settings_.slice_bytes, 1);
}

PlainRecordReader::~PlainRecordReader() = default;

// A text kept from an earlier job, else a new one, for which the list makes
// room first; none where the memory cannot be had.
std::unique_ptr<PlainRecordReader::SliceText> PlainRecordReader::take_text() {
  std::lock_guard<std::mutex> lock(texts_mutex_);
  if (!texts_.empty()) {
    std::unique_ptr<SliceText> text = std::move(texts_.back());
    texts_.pop_back();
    return text;
  }
  try {
    texts_.reserve(texts_made_ + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::unique_ptr<SliceText> text(new (std::nothrow) SliceText);
  if (text) ++texts_made_;
  return text;
}

void PlainRecordReader::give_back(std::unique_ptr<SliceText> text) {
  std::lock_guard<std::mutex> lock(texts_mutex_);
  texts_.push_back(std::move(text));  // within the room made for every text
}

PlainCursor PlainRecordReader::read(Unit& u, const PlainStatements& statements, double* values) {
  // Only a disk file is read by position: a pipe or the console may hold
  // the records now and the rest later, when the program has asked for it.
  if (statements.count == 0 || statements.items == 0 || threads_ <= 1) return {};
  const std::int64_t first = u.unread_position();
  const std::int64_t size = u.disk_file_size();
  if (first < 0 || size <= first || static_cast<std::uint64_t>(size - first) < settings_.min_bytes)
    return {};

  // Unless the settings say how many: a thread for every few megabytes of
  // text at most, since each one's start and its first slice's fresh pages
  // cost about a millisecond.
  if (shared_pool_ == nullptr && !pool_) {
    const auto wanted = static_cast<std::uint64_t>(size - first) / BYTES_PER_THREAD;
    const unsigned threads =
        settings_.threads != 0
            ? threads_
            : static_cast<unsigned>(std::clamp<std::uint64_t>(wanted, 2, threads_));
    pool_ = std::make_unique<ThreadPool>(threads);
  }
  ThreadPool& pool = shared_pool_ != nullptr ? *shared_pool_ : *pool_;
  if (pool.size() < 2) return {};
  // Each thread counts a few slices ahead of the placing at most.
  const std::size_t slices_ahead = std::size_t{pool.size()} * SLICES_AHEAD_PER_THREAD;

  // Slices for about the text the statements take, as far as the last
  // call tells, each thread several of them; the whole rest of the file
  // where nothing tells yet. A pass that ends short of the statements and
  // of the file is followed by another.
  const Place start{PlainCursor{}, u.record_number() + 1, first};
  Place at = start;
  for (;;) {
    const auto left = static_cast<std::uint64_t>(size - at.offset);
    const double wanted = static_cast<double>(statements.count - at.at.statement) *
                          bytes_per_statement_ * ESTIMATE_MARGIN;
    const std::uint64_t bytes =
        bytes_per_statement_ > 0 && wanted < static_cast<double>(left)
            ? static_cast<std::uint64_t>(wanted) + 1
            : left;
    const std::uint64_t share = bytes / (std::uint64_t{pool.size()} * SLICES_PER_THREAD);
    const std::size_t slice = static_cast<std::size_t>(std::min<std::uint64_t>(
        settings_.slice_bytes, std::max<std::uint64_t>(share, MIN_SLICE_BYTES)));
    const auto slices = static_cast<std::size_t>((bytes + slice - 1) / slice);
    if (state_capacity_ < slices) {
      states_.reset(new (std::nothrow) SliceState[slices]);
      state_capacity_ = states_ ? slices : 0;
      if (!states_) break;
    }
    SliceRun pass(*this, u, statements, values, size, slice, slices_ahead);
    bool stopped = false;
    const Place end = pass.run(pool, at, slices, stopped);
    const bool progressed = end.offset > at.offset;
    at = end;
    if (stopped || !progressed || at.at.statement == statements.count || at.offset >= size) break;
  }
  if (at.at.statement > 0)
    bytes_per_statement_ =
        static_cast<double>(at.offset - first) / static_cast<double>(at.at.statement);
  u.resume_at(at.offset, at.line - start.line);
  return at.at;
}

}  // namespace quilmeran
