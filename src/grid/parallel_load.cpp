#include "grid/parallel_load.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "textio/numeric_text.hpp"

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

// A chunk is cut into this many slices per thread, taken one at a time: a
// thread that the system runs late does less of the work.
constexpr std::size_t SLICES_PER_THREAD = 4;

// The memory that one page table maps (512 pages of 4 KB), and the smallest
// page size: touching one byte at every such distance touches every page.
constexpr std::uintptr_t PAGE_TABLE_SPAN = std::uintptr_t{2} << 20;
constexpr std::size_t PAGE_SIZE = 4096;

enum CharClass : unsigned char { SEPARATOR, NUMERIC, OTHER };

// The characters of plain records: blanks and tabs, and those that numeric
// text may hold (digits, signs, the point, the exponent letters). A record
// with any other (a comma, a slash, a quote, a letter T or F, a Ctrl-Z, a CR
// before another CR) takes the free-format reader's general path.
constexpr std::array<CharClass, 256> CHAR_CLASSES = [] {
  std::array<CharClass, 256> classes{};
  classes.fill(OTHER);
  classes[' '] = classes['\t'] = SEPARATOR;
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = NUMERIC;
  for (char c : {'+', '-', '.', 'E', 'e', 'D', 'd', 'Q', 'q'})
    classes[static_cast<unsigned char>(c)] = NUMERIC;
  return classes;
}();

CharClass class_of(char c) { return CHAR_CLASSES[static_cast<unsigned char>(c)]; }

// One record of a text that holds whole records: its characters without the
// line end, and where the next record begins. As the unit reads it: the LF
// ends it, one CR before the LF is dropped, and text after the last LF (at
// the end of the input) is a record of its own, a CR at its end kept.
struct Record {
  const char* begin;
  const char* end;
  const char* next;
};

Record record_at(const char* p, const char* last) {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(last - p));
  if (lf == nullptr) return {p, last, last};
  const char* stop = static_cast<const char*>(lf);
  const char* end = stop > p && stop[-1] == '\r' ? stop - 1 : stop;
  return {p, end, stop + 1};
}

// Counts the values of a record; false when the record is not plain.
bool count_values(const char* p, const char* end, std::uint64_t& count) {
  // Without branches on the characters: a value begins wherever numeric
  // text follows a separator or the record's start.
  std::uint64_t starts = 0;
  unsigned other = 0;
  unsigned previous = SEPARATOR;
  for (; p < end; ++p) {
    const unsigned c = class_of(*p);
    starts += (previous == SEPARATOR) & (c == NUMERIC);
    other |= c == OTHER;
    previous = c;
  }
  count = starts;
  return other == 0;
}

// Moves the cursor over a record of `count` values: the row takes what it
// still needs, and what is left of the record after the row's last value is
// never read, as at the end of every statement.
void advance(RowCursor& at, std::uint64_t count, std::uint64_t cols) {
  const std::uint64_t taken = std::min(count, cols - at.column);
  at.column += taken;
  if (at.column == cols) {
    ++at.row;
    at.column = 0;
  }
}

// Converts the values of one plain record into their places from `at` on,
// as the free-format reader does: the plain fast path, else the general
// conversion of the whole numeric text. Returns false at a failure, which
// the free-format reader is left to report.
bool convert_record(const Record& r, RowCursor& at, double* values, std::uint64_t cols) {
  const char* p = r.begin;
  for (;;) {
    while (p < r.end && class_of(*p) == SEPARATOR) ++p;
    if (p == r.end) return true;
    double& item = values[at.row * cols + at.column];
    const ParseResult plain = parse_plain_real(p, r.end, item);
    const char* stop = plain.ptr;
    if (plain.status != ParseStatus::Ok) {
      stop = p;
      while (stop < r.end && class_of(*stop) == NUMERIC) ++stop;
      if (parse_real(p, stop, item).status != ParseStatus::Ok) return false;
    }
    p = stop;
    if (++at.column == cols) {
      ++at.row;
      at.column = 0;
      return true;
    }
  }
}

// Threads that run one job at a time together with the calling thread.
class Workers {
 public:
  // Starts up to `wanted` - 1 threads; fewer when the system refuses more.
  explicit Workers(unsigned wanted) {
    try {
      threads_.reserve(wanted);
      for (unsigned k = 1; k < wanted; ++k) threads_.emplace_back([this] { serve(); });
    } catch (const std::exception&) {
      // As many as there are do the work.
    }
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Runs job(k) for every k below `jobs`, on this thread and the others,
  // each taking the next k left, and returns when all have returned.
  void run(std::size_t jobs, const std::function<void(std::size_t)>& job) {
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
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  // A thread that comes late finds the jobs taken by the others.
  void take_jobs() {
    for (std::size_t k = next_.fetch_add(1); k < jobs_; k = next_.fetch_add(1)) (*job_)(k);
  }

  void serve() {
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

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t jobs_ = 0;
  std::atomic<std::size_t> next_{0};
  std::uint64_t generation_ = 0;
  unsigned pending_ = 0;
  bool quit_ = false;
};

// A share of a chunk, whole records, with what the passes found in it.
struct Slice {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::uint8_t* counts = nullptr;        // one per record
  std::uint64_t* long_counts = nullptr;  // one per LONG_RECORD, in order
  std::size_t records = 0;
  RowCursor start;                 // where its first record's values go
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

// What the rows took of one chunk.
struct ChunkResult {
  std::size_t bytes = 0;
  std::int64_t records = 0;
  RowCursor at;
  bool stopped = false;  // at a record left to the free-format reader
};

class PlainRowLoader {
 public:
  // `counts` holds a byte for every byte of a chunk, `long_counts` an entry
  // for every MIN_LONG_RECORD_BYTES of it and one for every slice.
  PlainRowLoader(Workers& workers, std::uint8_t* counts, std::uint64_t* long_counts,
                 double* values, std::uint64_t rows, std::uint64_t cols)
      : workers_(workers), counts_(counts), long_counts_(long_counts), values_(values),
        rows_(rows), cols_(cols), slices_(workers.size() * SLICES_PER_THREAD) {}

  std::size_t slice_count() const { return slices_.size(); }

  // Reads the rows from `text`, whole records, on every worker.
  ChunkResult load_chunk(std::string_view text, RowCursor at) {
    split(text);
    workers_.run(slices_.size(), [this](std::size_t k) { count_slice(slices_[k]); });
    const RowCursor end = place(at);
    prefault(at, end);
    workers_.run(slices_.size(), [this](std::size_t k) { convert_slice(slices_[k]); });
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
      const Record r = record_at(p, s.end);
      std::uint64_t count = 0;
      std::uint8_t& c = s.counts[s.records++];
      if (!count_values(r.begin, r.end, count)) {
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
  // record that the rows do not take from this reader. Returns where the
  // chunk's values end.
  RowCursor place(RowCursor at) {
    bool stopped = false;
    for (Slice& s : slices_) {
      s.start = at;
      if (stopped) {
        s.stop = 0;
        continue;
      }
      CountReader counts(s);
      for (std::size_t j = 0; j < s.records; ++j) {
        if (at.row == rows_ || !counts.plain(j)) {
          s.stop = j;
          stopped = true;
          break;
        }
        advance(at, counts.next(j), cols_);
      }
    }
    return at;
  }

  // Touches the pages that the chunk's values will fill, one thread for each
  // block that one page table maps: threads that fault in pages of the same
  // table at once wait for each other's lock.
  void prefault(RowCursor from, RowCursor to) {
    char* const first = reinterpret_cast<char*>(values_ + from.row * cols_ + from.column);
    char* const last = reinterpret_cast<char*>(values_ + to.row * cols_ + to.column);
    if (first == last) return;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(first) / PAGE_TABLE_SPAN;
    const std::size_t blocks =
        (reinterpret_cast<std::uintptr_t>(last) - 1) / PAGE_TABLE_SPAN - base + 1;
    workers_.run(blocks, [&](std::size_t k) {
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
    RowCursor at = s.start;
    const char* p = s.begin;
    const std::size_t last = std::min(s.stop, s.records);
    for (std::size_t j = 0; j < last; ++j) {
      const Record r = record_at(p, s.end);
      if (!convert_record(r, at, values_, cols_)) {
        s.failed = j;
        return;
      }
      p = r.next;
    }
  }

  // How far the rows got: to the first record that failed or was not
  // taken, else through the whole text to `end`.
  ChunkResult result(std::string_view text, RowCursor end) const {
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
        advance(out.at, counts.next(j), cols_);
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

  Workers& workers_;
  std::uint8_t* const counts_;
  std::uint64_t* const long_counts_;
  double* const values_;
  const std::uint64_t rows_;
  const std::uint64_t cols_;
  std::vector<Slice> slices_;
};

unsigned thread_count(const detail::PlainRowSettings& settings) {
  if (settings.threads != 0) return settings.threads;
  const unsigned cores = usable_cores();
  // On one or two cores the free-format reader alone is as fast.
  return cores <= 2 ? 1 : cores;
}

}  // namespace

detail::PlainRowSettings& detail::plain_row_settings() {
  static PlainRowSettings settings;
  return settings;
}

RowCursor load_plain_rows(Unit& u, double* values, std::uint64_t rows, std::uint64_t cols) {
  const detail::PlainRowSettings& settings = detail::plain_row_settings();
  RowCursor at;
  const unsigned threads = thread_count(settings);
  // Only a disk file is read ahead: a pipe or the console may hold the rows
  // now and the rest later, when the program has asked for it.
  if (rows == 0 || cols == 0 || threads <= 1 || !u.disk_file) return at;
  const std::size_t chunk = std::max<std::size_t>(settings.chunk_bytes, 1);

  // The header's read has mostly brought enough to tell a small input.
  std::string_view block;
  bool at_end = false;
  if (read_ahead(u, settings.min_bytes, block, at_end) != IO_OK) return at;
  if (at_end && block.size() < settings.min_bytes) return at;

  Workers workers(threads);
  if (workers.size() < 2) return at;
  const ParallelJobs parallel = [&workers](std::size_t jobs,
                                           const std::function<void(std::size_t)>& job) {
    workers.run(jobs, job);
  };
  const std::size_t slices = workers.size() * SLICES_PER_THREAD;
  const std::unique_ptr<std::uint8_t[]> counts(new (std::nothrow) std::uint8_t[chunk]);
  const std::unique_ptr<std::uint64_t[]> long_counts(
      new (std::nothrow) std::uint64_t[chunk / MIN_LONG_RECORD_BYTES + slices]);
  if (!counts || !long_counts) return at;
  PlainRowLoader loader(workers, counts.get(), long_counts.get(), values, rows, cols);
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
    const ChunkResult done = loader.load_chunk(text, at);
    skip_records(u, done.bytes, done.records);
    at = done.at;
    if (done.stopped || at.row == rows) return at;
  }
}

}  // namespace quilmeran
