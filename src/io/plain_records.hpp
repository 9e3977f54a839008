// Many records of plain numbers, read on every core.
//
// A run of free-format read statements of the same shape (a grid row, a
// point) over records that hold nothing but numeric text, blanks and tabs
// is read here by all threads at once, with the values the free-format
// reader would give. Where the records stop being plain, the free-format
// reader goes on from the record and the item where this reader stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "io/unit.hpp"

namespace quilmeran {

class ThreadPool;

// How the reader divides its work. The values are the same whatever the
// settings, small slices and many threads included, which cross every
// boundary on any machine.
struct PlainReadSettings {
  unsigned threads = 0;  // 0: one per usable core, none on one core
  std::size_t slice_bytes = std::size_t{64} << 10;  // text one thread reads at a time, at most
  std::size_t min_bytes = std::size_t{1} << 20;      // less input left: not worth a thread
};

// The statements to read: up to `count` of them, each a fresh record's
// statement of `items` values, of which the first `integer_items` are
// 32-bit integer items and the others reals.
struct PlainStatements {
  std::uint64_t count = 0;
  std::uint64_t items = 0;
  std::uint64_t integer_items = 0;
  // Leave to the free-format reader every statement from the first whose
  // first record holds other than exactly `items` values, blank records
  // apart: one that runs over several records or leaves values unread.
  bool whole_records = false;
};

// Where the values read so far end: the next value is item `item` (from 0)
// of statement `statement` (from 0).
struct PlainCursor {
  std::uint64_t statement = 0;
  std::uint64_t item = 0;
  // With item > 0: the line (record number) of the statement's first value,
  // where a free-format statement begun there would have met its first text.
  std::int64_t line = 0;
};

// Not thread safe: one thread at a time calls read, the one that reads the
// unit; the reader's threads (its own pool's, or the pool it is given) work
// only inside read, each on a slice of the file of its own and on a part of
// `values` that no other slice fills.
class PlainRecordReader {
 public:
  explicit PlainRecordReader(PlainReadSettings settings = {});
  // A reader whose work runs on `pool`, which outlives it and is shared with
  // other work of the caller's: the pool's threads are the reader's, and
  // settings.threads must be 0 (checked in builds with assertions).
  PlainRecordReader(PlainReadSettings settings, ThreadPool& pool);
  ~PlainRecordReader();
  PlainRecordReader(const PlainRecordReader&) = delete;
  PlainRecordReader& operator=(const PlainRecordReader&) = delete;

  // Reads the statements from the unit's next record on into `values`,
  // statement after statement, `items` each (an integer item holds its value,
  // which every double holds exactly), for as long as the records hold only
  // plain numeric text separated by blanks and tabs. It leaves the unit at
  // the first record it did not read and returns where the free-format
  // reader goes on: with the rest of statement `statement` from `item` as a
  // statement of its own, which reads the same as the rest of the statement
  // that began there (a statement never ends between records in a way it
  // could tell), then statement after statement.
  //
  // Any other record, a conversion failure, the end of the input, a record
  // longer than 16 MB, a small input, an input that is not a disk file and
  // a machine of one core are left to the free-format reader, which
  // gives the same values and the same failures; so does a read refused by
  // the system, which that reader meets again. The threads, once started,
  // serve every later call. Memory: for each thread a slice of text, a byte
  // of counts for each byte of it and, for statements of reals, room for
  // their values, kept from call to call.
  PlainCursor read(Unit& u, const PlainStatements& statements, double* values);

 private:
  struct SliceText;     // a job's text, read from the file
  struct SliceState;    // what a slice's job found, for the next slice's job
  class SliceCounter;   // reads a slice and counts its records' values
  class SlicePlacing;   // places the counted slices in order, under its lock
  class SliceFiller;    // puts a placed slice's values in their places
  class SliceRun;       // the jobs of one pass over the file

  std::unique_ptr<SliceText> take_text();
  void give_back(std::unique_ptr<SliceText> text);

  PlainReadSettings settings_;
  unsigned threads_;
  std::unique_ptr<ThreadPool> pool_;
  ThreadPool* shared_pool_ = nullptr;
  // The texts of the jobs not at work, so that their pages are touched once.
  std::mutex texts_mutex_;
  std::vector<std::unique_ptr<SliceText>> texts_;
  std::size_t texts_made_ = 0;
  std::unique_ptr<SliceState[]> states_;
  std::size_t state_capacity_ = 0;
  // The file's bytes a statement took in the last call, for the size of the
  // next call's slices; 0 before the first.
  double bytes_per_statement_ = 0;
};

}  // namespace quilmeran
