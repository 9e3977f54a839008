// A table of open files of its own for a thread that writes while others
// run: its write requests then skip the kernel's reference on the file that
// a request from a thread sharing its table takes and gives back.
#pragma once

namespace quilmeran {

// Allows take_file_table_of_own(), for the rest of the process. Only for a
// process that makes one run and ends: once a thread has taken a table of its
// own, a unit it closes keeps its descriptor and its lock in the table of the
// other threads until they end, at the end of the process at the latest; and
// a process that goes on opening files and naming them by descriptor (run
// after run) would find them in one table and not in the other. Call before
// any thread starts.
void allow_file_table_of_own();

// Where allowed, the calling thread takes a copy of the process's table of
// open files (the same open files) for its own; the threads started before
// keep theirs, and so does any thread it starts afterwards with it. Call once
// the threads that share the work have started. Where not allowed, or where
// the system refuses, nothing changes but the time.
void take_file_table_of_own();

}  // namespace quilmeran
