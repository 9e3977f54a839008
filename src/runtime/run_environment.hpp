// The run's environment: what start-up sets before the run (floating-point
// mode, standard descriptors, signals, console interrupts), the ends of the
// run, and what the machine offers (its cores and its memory).
#pragma once

#include <cstdint>
#include <string>

namespace quilmeran {

// Start-up: rounding to nearest with exceptions masked, closed standard
// descriptors held by /dev/null, broken pipes and writes beyond the file size
// limit as write failures, and console interrupts taken on a thread of their
// own, or by a signal handler where no thread can be had. Call once, before
// any other thread starts.
void prepare_run();

// Start-up of a companion command that writes an output: writes beyond the
// file size limit fail (EFBIG) like any write, and SIGINT, SIGTERM, SIGHUP
// and SIGPIPE remove the one temporary held, then end the process by the
// same signal as without the handler.
void prepare_output_signals();
// The temporary that the handler removes: a file, or a private folder with
// the files in it. One at a time; release it once it is gone or in place.
void hold_temporary(const std::string& path, bool folder);
void release_temporary();

// Ends the run: every connected unit is closed, nothing is written.
[[noreturn]] void stop_run(int exit_status = 0);
[[noreturn]] void end_run();

// The machine's memory and swap in bytes: no block larger than this can be had.
std::uint64_t machine_memory_bytes();
// The number of processors this process may run on (at least 1).
unsigned usable_cores();

}  // namespace quilmeran
