// Signals, and the one place where a signal ends the process: console
// interrupts of a run (whole records kept), and the one temporary of a
// companion command removed before the signal ends it.
#pragma once

#include <csignal>
#include <string>

namespace quilmeran {

// Console interrupts (control-C, control-BREAK, window-CLOSE) taken on a
// thread of their own, or by a signal handler where no thread can be had:
// the interrupt report, then the end of the process with 128 plus the
// signal. Part of prepare_run; call once, before any other thread starts.
void prepare_interrupts();

// Start-up of a companion command that writes an output: writes beyond the
// file size limit fail (EFBIG) like any write, and SIGINT, SIGTERM, SIGHUP
// and SIGPIPE remove the one temporary held, then end the process by the
// same signal as without the handler.
void prepare_output_signals();
// The temporary that the handler removes: a file, or a private folder with
// the files in it. One at a time; release it once it is gone or in place.
void hold_temporary(const std::string& path, bool folder);
void release_temporary();

// Defers those signals while it lives: for the few renames that put a
// conversion's files in place, or put the old ones back, which a signal must
// not cut in two.
class OutputSignalsDeferred {
 public:
  OutputSignalsDeferred();
  ~OutputSignalsDeferred();
  OutputSignalsDeferred(const OutputSignalsDeferred&) = delete;
  OutputSignalsDeferred& operator=(const OutputSignalsDeferred&) = delete;

 private:
  sigset_t old_;
};

// The writer's side of the interrupt handshake, called by the io layer
// around each record or run of records written to a disk file: an interrupt that has begun ends the run
// here, and one that comes while they are under way waits for them. Only one
// thread at a time writes disk records (the thread that writes the result
// file); the interrupt's own flag is set by the interrupt alone.
void disk_record_begins();
void disk_record_ends();

}  // namespace quilmeran
