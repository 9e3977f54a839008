#include "io/plain_records.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "io/line_end.hpp"
#include "numbers/char_classes.hpp"
#include "numbers/numeric_text.hpp"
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

constexpr std::size_t NO_RECORD = SIZE_MAX;

// A chunk is cut into slices, taken one at a time, so that a thread that
// the system runs late does less of the work: at least this many per thread,
// and none longer than SLICE_BYTES, which a thread converts in about a
// millisecond, so that a pass waits at most that long for a thread the
// system has run late on a busy machine.
constexpr std::size_t SLICES_PER_THREAD = 4;
constexpr std::size_t SLICE_BYTES = std::size_t{256} << 10;

std::size_t slice_count(unsigned threads, std::size_t chunk_bytes) {
  return std::max(std::size_t{threads} * SLICES_PER_THREAD, chunk_bytes / SLICE_BYTES);
}

// The memory that one page table maps (512 pages of 4 KB), and the smallest
// page size: touching one byte at every such distance touches every page.
constexpr std::uintptr_t PAGE_TABLE_SPAN = std::uintptr_t{2} << 20;
constexpr std::size_t PAGE_SIZE = 4096;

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
// plain fast path, else the general conversion of the whole numeric text.
// Returns the end of the value, or nullptr at a failure, which the
// free-format reader is left to report.
const char* convert_value(const char* p, const char* end, bool integer, double& value) {
  if (integer) {
    std::int32_t converted = 0;
    ParseResult r = parse_plain_int32(p, end, converted);
    if (r.status != ParseStatus::Ok) {
      const char* stop = p;
      while (stop < end && class_of(*stop) == CharClass::Numeric) ++stop;
      r = parse_int32(p, stop, converted);
      if (r.status != ParseStatus::Ok) return nullptr;
    }
    value = converted;
    return r.ptr;
  }
  const ParseResult r = parse_plain_real(p, end, value);
  if (r.status == ParseStatus::Ok) return r.ptr;
  const char* stop = p;
  while (stop < end && class_of(*stop) == CharClass::Numeric) ++stop;
  if (parse_real(p, stop, value).status != ParseStatus::Ok) return nullptr;
  return stop;
}

// Converts the values of one plain record into their places from `at` on.
// Returns false at a failure.
bool convert_plain_record(const RecordSpan& r, PlainCursor& at, double* values,
                    const PlainStatements& shape) {
  const char* p = r.begin;
  for (;;) {
    while (p < r.end && class_of(*p) == CharClass::Blank) ++p;
    if (p == r.end) return true;
    double& item = values[at.statement * shape.items + at.item];
    p = convert_value(p, r.end, at.item < shape.integer_items, item);
    if (p == nullptr) return false;
    if (++at.item == shape.items) {
      ++at.statement;
      at.item = 0;
      return true;
    }
  }
}

// A share of a chunk, whole records, with what the passes found in it.
struct Slice {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::uint8_t* counts = nullptr;        // one per record
  std::uint64_t* long_counts = nullptr;  // one per LONG_RECORD, in order
  std::size_t records = 0;
  std::int64_t first_line = 0;     // the line of its first record
  PlainCursor start;               // where its first record's values go
  std::size_t stop = NO_RECORD;    // its first record not to read
  std::size_t failed = NO_RECORD;  // its first record whose conversion failed
};

// The counts of a slice's records in order; only a NOT_PLAIN record has
// no count.
class CountReader {
 public:
  explicit CountReader(const Slice& s) : s_(s) {}
  bool plain(std::size_t j) const { return s_.counts[j] != NOT_PLAIN; }
  // The count of record j; called for every record in order.
  std::uint64_t next(std::size_t j) {
    return s_.counts[j] == LONG_RECORD ? s_.long_counts[long_++] : s_.counts[j];
  }

 private:
  const Slice& s_;
  std::size_t long_ = 0;
};

// What the statements took of one chunk.
struct ChunkResult {
  std::size_t bytes = 0;
  std::int64_t records = 0;
  PlainCursor at;
  bool stopped = false;  // at a record left to the free-format reader
};

class ChunkLoader {
 public:
  // `counts` holds a byte for every byte of a chunk, `long_counts` an entry
  // for every MIN_LONG_RECORD_BYTES of it and one for every slice.
  ChunkLoader(ThreadPool& pool, std::uint8_t* counts, std::uint64_t* long_counts, double* values,
              const PlainStatements& shape, std::size_t chunk_bytes)
      : pool_(pool), counts_(counts), long_counts_(long_counts), values_(values), shape_(shape),
        slices_(slice_count(pool.size(), chunk_bytes)) {}

  // Reads the statements from `text`, whole records, on every thread.
  // `line` is the line of the text's first record.
  ChunkResult load_chunk(std::string_view text, PlainCursor at, std::int64_t line) {
    split(text);
    pool_.run(slices_.size(), [this](std::size_t k) { count_slice(slices_[k]); });
    const PlainCursor end = place(at, line);
    prefault(at, end);
    pool_.run(slices_.size(), [this](std::size_t k) { convert_slice(slices_[k]); });
    return result(text, end);
  }

 private:
  // Cuts the text into slices, each beginning at a record.
  void split(std::string_view text) {
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* begin = first;
    for (std::size_t k = 0; k < slices_.size(); ++k) {
      const char* end = last;
      if (k + 1 < slices_.size()) {
        end = std::max(begin, first + text.size() * (k + 1) / slices_.size());
        if (end > first && end < last && end[-1] != '\n') end = record_at(end, last).next;
      }
      Slice& s = slices_[k];
      s = Slice{};
      s.begin = begin;
      s.end = end;
      // A record holds at least one byte, so a slice has at most as many
      // records as bytes, and at most one long record in every
      // MIN_LONG_RECORD_BYTES of them.
      const auto offset = static_cast<std::size_t>(begin - first);
      s.counts = counts_ + offset;
      s.long_counts = long_counts_ + offset / MIN_LONG_RECORD_BYTES + k;
      begin = end;
    }
  }

  static void count_slice(Slice& s) {
    std::size_t long_records = 0;
    for (const char* p = s.begin; p < s.end;) {
      const RecordSpan r = record_at(p, s.end);
      std::uint64_t count = 0;
      std::uint8_t& c = s.counts[s.records++];
      if (!count_values(r.begin, r.end, s.end, count)) {
        c = NOT_PLAIN;
      } else if (count > MAX_SHORT_COUNT) {
        c = LONG_RECORD;
        s.long_counts[long_records++] = count;
      } else {
        c = static_cast<std::uint8_t>(count);
      }
      p = r.next;
    }
  }

  // The one pass in order: where each slice's values go, and the first
  // record that the statements do not take from this reader. Returns where
  // the chunk's values end.
  PlainCursor place(PlainCursor at, std::int64_t line) {
    bool stopped = false;
    for (Slice& s : slices_) {
      s.first_line = line;
      line += static_cast<std::int64_t>(s.records);
      s.start = at;
      if (stopped) {
        s.stop = 0;
        continue;
      }
      CountReader counts(s);
      for (std::size_t j = 0; j < s.records; ++j) {
        const bool take = at.statement < shape_.count && counts.plain(j);
        const std::uint64_t count = take ? counts.next(j) : 0;
        if (!take || (shape_.whole_records && count != 0 && count != shape_.items)) {
          s.stop = j;
          stopped = true;
          break;
        }
        advance(at, count, shape_.items, s.first_line + static_cast<std::int64_t>(j));
      }
    }
    return at;
  }

  // Touches the pages that the chunk's values will fill, one thread for each
  // block that one page table maps: threads that fault in pages of the same
  // table at once wait for each other's lock.
  void prefault(PlainCursor from, PlainCursor to) {
    const std::uint64_t items = shape_.items;
    char* const first = reinterpret_cast<char*>(values_ + from.statement * items + from.item);
    char* const last = reinterpret_cast<char*>(values_ + to.statement * items + to.item);
    if (first == last) return;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(first) / PAGE_TABLE_SPAN;
    const std::size_t blocks =
        (reinterpret_cast<std::uintptr_t>(last) - 1) / PAGE_TABLE_SPAN - base + 1;
    pool_.run(blocks, [&](std::size_t k) {
      char* p = std::max(first, reinterpret_cast<char*>((base + k) * PAGE_TABLE_SPAN));
      char* const stop = std::min(last, reinterpret_cast<char*>((base + k + 1) * PAGE_TABLE_SPAN));
      // The values that the chunk holds replace these zeros.
      for (;;) {
        *p = 0;
        const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(p) / PAGE_SIZE;
        p = reinterpret_cast<char*>((page + 1) * PAGE_SIZE);
        if (p >= stop) break;
      }
    });
  }

  void convert_slice(Slice& s) {
    PlainCursor at = s.start;
    const char* p = s.begin;
    const std::size_t last = std::min(s.stop, s.records);
    for (std::size_t j = 0; j < last; ++j) {
      const RecordSpan r = record_at(p, s.end);
      if (!convert_plain_record(r, at, values_, shape_)) {
        s.failed = j;
        return;
      }
      p = r.next;
    }
  }

  // How far the statements got: to the first record that failed or was not
  // taken, else through the whole text to `end`.
  ChunkResult result(std::string_view text, PlainCursor end) const {
    ChunkResult out;
    for (const Slice& s : slices_) {
      const std::size_t stop = std::min(s.failed, s.stop);
      if (stop >= s.records) {
        out.records += static_cast<std::int64_t>(s.records);
        continue;
      }
      out.at = s.start;
      CountReader counts(s);
      const char* p = s.begin;
      for (std::size_t j = 0; j < stop; ++j) {
        advance(out.at, counts.next(j), shape_.items,
                s.first_line + static_cast<std::int64_t>(j));
        p = record_at(p, s.end).next;
      }
      out.records += static_cast<std::int64_t>(stop);
      out.stopped = true;
      out.bytes = static_cast<std::size_t>(p - text.data());
      return out;
    }
    out.at = end;
    out.bytes = text.size();
    return out;
  }

  ThreadPool& pool_;
  std::uint8_t* const counts_;
  std::uint64_t* const long_counts_;
  double* const values_;
  const PlainStatements shape_;
  std::vector<Slice> slices_;
};

unsigned thread_count(const PlainReadSettings& settings) {
  if (settings.threads != 0) return settings.threads;
  // One thread, on one core, leaves the text to the free-format reader,
  // which reads it once where this reader counts, places and converts it;
  // on two cores the passes shared by both threads are already the faster.
  return usable_cores();
}

}  // namespace

PlainRecordReader::PlainRecordReader(PlainReadSettings settings)
    : settings_(settings), threads_(thread_count(settings)) {
  settings_.chunk_bytes = std::max<std::size_t>(settings_.chunk_bytes, 1);
}

PlainRecordReader::PlainRecordReader(PlainReadSettings settings, ThreadPool& pool)
    : settings_(settings), threads_(pool.size()), shared_pool_(&pool) {
  assert(settings.threads == 0 && "the shared pool's threads are the reader's");
  settings_.chunk_bytes = std::max<std::size_t>(settings_.chunk_bytes, 1);
}

PlainRecordReader::~PlainRecordReader() = default;

PlainCursor PlainRecordReader::read(Unit& u, const PlainStatements& statements, double* values) {
  PlainCursor at;
  // Only a disk file is read ahead: a pipe or the console may hold the
  // records now and the rest later, when the program has asked for it.
  if (statements.count == 0 || statements.items == 0 || threads_ <= 1 || !u.is_disk_file())
    return at;
  const std::size_t chunk = settings_.chunk_bytes;

  // The read before has mostly brought enough to tell a small input.
  std::string_view block;
  bool at_end = false;
  if (read_ahead(u, settings_.min_bytes, block, at_end) != IO_OK) return at;
  if (at_end && block.size() < settings_.min_bytes) return at;

  if (shared_pool_ == nullptr && !pool_) pool_ = std::make_unique<ThreadPool>(threads_);
  ThreadPool& pool = shared_pool_ != nullptr ? *shared_pool_ : *pool_;
  if (pool.size() < 2) return at;
  if (!counts_) {
    const std::size_t slices = slice_count(pool.size(), chunk);
    counts_.reset(new (std::nothrow) std::uint8_t[chunk]);
    long_counts_.reset(new (std::nothrow) std::uint64_t[chunk / MIN_LONG_RECORD_BYTES + slices]);
    if (!counts_ || !long_counts_) {
      counts_.reset();
      return at;
    }
  }
  const ParallelJobs parallel = [&pool](std::size_t jobs,
                                        const std::function<void(std::size_t)>& job) {
    pool.run(jobs, job);
  };
  ChunkLoader loader(pool, counts_.get(), long_counts_.get(), values, statements, chunk);
  for (;;) {
    if (read_ahead(u, chunk, block, at_end, &parallel) != IO_OK) return at;
    // Whole records only, up to the last line end within the chunk; at the
    // end of the input the text after the last line end is one more.
    std::string_view text = block.substr(0, chunk);
    if (!(at_end && block.size() <= chunk)) {
      const std::size_t lf = text.rfind('\n');
      text = lf == std::string_view::npos ? std::string_view{} : text.substr(0, lf + 1);
    }
    if (text.empty()) return at;
    const ChunkResult done = loader.load_chunk(text, at, u.record_number() + 1);
    skip_records(u, done.bytes, done.records);
    at = done.at;
    if (done.stopped || at.statement == statements.count) return at;
  }
}

}  // namespace quilmeran
