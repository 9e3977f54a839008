// The run's environment: what start-up sets before the run (floating-point
// mode, standard descriptors, signals, console interrupts) and what the
// machine offers (its cores and its memory).
#pragma once

#include <cstdint>

namespace quilmeran {

// Start-up: rounding to nearest with exceptions masked, closed standard
// descriptors held by /dev/null, broken pipes and writes beyond the file size
// limit as write failures, and console interrupts taken on a thread of their
// own, or by a signal handler where no thread can be had. Call once, before
// any other thread starts.
void prepare_run();

// The machine's memory and swap in bytes: no block larger than this can be had.
std::uint64_t machine_memory_bytes();
// The number of processors this process may run on (at least 1).
unsigned usable_cores();

}  // namespace quilmeran
