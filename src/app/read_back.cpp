#include "app/read_back.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "io/line_end.hpp"
#include "io/unit.hpp"
#include "runtime/run_environment.hpp"
#include "runtime/thread_pool.hpp"

namespace quilmeran {

namespace {

enum class Outcome : std::uint8_t {
  Enters,    // its difference enters the statistics
  LeftOut,   // a point without a grid value
  Unread,    // a failure, or the end of the input marked by a Ctrl-Z
};

// Reads one record as read_record and decode_record do, on the calling
// thread: the failure ends the run with its report.
void read_one(Unit& u, std::int32_t number, const MissingLookalikes& lookalikes,
              DiffAccumulator& accumulator, std::int32_t& left_out) {
  std::string_view record;
  u.read_record(record);
  if (!enters_statistics(record, number, lookalikes)) {
    ++left_out;
    return;
  }
  accumulator.add(read_back_difference(u, record));
}

}  // namespace

void read_back_differences(Unit& u, std::int32_t n, const MissingLookalikes& lookalikes,
                           DiffAccumulator& accumulator, std::int32_t& left_out,
                           const ReadBackSettings& settings) {
  std::int32_t done = 0;
  const unsigned cores = settings.threads != 0 ? settings.threads : usable_cores();
  const std::size_t chunk_bytes = std::max<std::size_t>(settings.chunk_bytes, 1);
  const std::int32_t min_records = std::max<std::int32_t>(settings.min_parallel_records, 1);
  const std::size_t per_job = std::max<std::size_t>(settings.records_per_job, 1);
  if (u.is_disk_file() && cores > 1 && n >= min_records) {
    // The records of a chunk: at most one per 69 bytes, and one more for a
    // record cut by the chunk's end, which is never taken.
    const std::size_t most = chunk_bytes / RESULT_RECORD_BYTES + 2;
    std::unique_ptr<double[]> differences(new (std::nothrow) double[most]);
    std::unique_ptr<Outcome[]> outcomes(new (std::nothrow) Outcome[most]);
    std::unique_ptr<const char*[]> starts(new (std::nothrow) const char*[most + 1]);
    if (differences && outcomes && starts) {
      ThreadPool pool(cores);
      while (n - done >= min_records) {
        std::string_view block;
        bool at_end = false;
        if (u.try_read_ahead(chunk_bytes, block, at_end) != IO_OK) break;
        // Whole records of the result file's length only: anything else is
        // left to the record-by-record read.
        const char* const first = block.data();
        const char* const last = first + std::min(block.size(), chunk_bytes);
        std::size_t count = 0;
        const std::size_t wanted = static_cast<std::size_t>(n - done);
        for (const char* p = first; count < wanted && count + 1 < most;) {
          const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(last - p));
          if (lf == nullptr) break;
          starts[count++] = p;
          p = static_cast<const char*>(lf) + 1;
          starts[count] = p;
        }
        if (count == 0) break;
        const std::size_t jobs = (count + per_job - 1) / per_job;
        pool.run(jobs, [&](std::size_t job) {
          const std::size_t end = std::min(count, (job + 1) * per_job);
          for (std::size_t k = job * per_job; k < end; ++k) {
            const char* const begin = starts[k];
            const std::string_view record(begin, static_cast<std::size_t>(
                                                     record_end(begin, starts[k + 1] - 1) - begin));
            const auto number = static_cast<std::int32_t>(static_cast<std::size_t>(done) + k + 1);
            // A record of one Ctrl-Z ends the input for read_record.
            if (record == "\x1a")
              outcomes[k] = Outcome::Unread;
            else if (!enters_statistics(record, number, lookalikes))
              outcomes[k] = Outcome::LeftOut;
            else
              outcomes[k] = convert_difference(record, differences[k]) ? Outcome::Enters
                                                                       : Outcome::Unread;
          }
        });
        // The sums in record order, up to the first record not read.
        std::size_t taken = 0;
        for (; taken < count && outcomes[taken] != Outcome::Unread; ++taken) {
          if (outcomes[taken] == Outcome::Enters)
            accumulator.add(differences[taken]);
          else
            ++left_out;
        }
        u.skip_records(static_cast<std::size_t>(starts[taken] - first),
                       static_cast<std::int64_t>(taken));
        done += static_cast<std::int32_t>(taken);
        if (taken < count) break;
      }
    }
  }
  for (; done < n; ++done) read_one(u, done + 1, lookalikes, accumulator, left_out);
}

}  // namespace quilmeran
