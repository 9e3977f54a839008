// The differences read back from the result file, in parallel slices.
#pragma once

#include <cstdint>

#include "app/result_record.hpp"
#include "app/statistics.hpp"

namespace quilmeran {

// Reads the next n records of the unit and adds the difference of each that
// enters the statistics to the accumulator, in the order of the records;
// the others are counted in `left_out`. A disk file is parsed in slices on
// every usable core and the sums formed afterwards in record order, so the
// statistics are bit for bit those of reading record by record; the first
// record that cannot be read (in order) is met by the record-by-record read,
// with the failure it reports.
void read_back_differences(Unit& u, std::int32_t n, const MissingLookalikes& lookalikes,
                           DiffAccumulator& accumulator, std::int32_t& left_out);

}  // namespace quilmeran
