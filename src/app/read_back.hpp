// The differences read back from the result file, in parallel slices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/result_record.hpp"
#include "app/statistics.hpp"

namespace quilmeran {

// How the read-back divides its work. The sums are the same whatever the
// settings, slices small enough for a small file to cross them included.
struct ReadBackSettings {
  unsigned threads = 0;                            // 0: one per usable core
  std::size_t chunk_bytes = std::size_t{4} << 20;  // parsed at a time: about 60,000 records
  std::int32_t min_parallel_records = 20'000;      // fewer left to read: not worth the threads
  std::size_t records_per_job = 2048;
};

// Reads the next n records of the unit and adds the difference of each that
// enters the statistics to the accumulator, in the order of the records;
// the others are counted in `left_out`. A disk file is parsed in slices on
// every usable core and the sums formed afterwards in record order, so the
// statistics are bit for bit those of reading record by record; the first
// record that cannot be read (in order) is met by the record-by-record read,
// with the failure it reports. Called on one thread, which alone reads the
// unit; the slices are parsed by the threads of a pool of its own.
void read_back_differences(Unit& u, std::int32_t n, const MissingLookalikes& lookalikes,
                           DiffAccumulator& accumulator, std::int32_t& left_out,
                           const ReadBackSettings& settings = {});

}  // namespace quilmeran
