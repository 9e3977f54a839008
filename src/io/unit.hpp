// Numbered connections to files and the console, and the one failure rule.
//
// Only this layer talks to the operating system. Every operation on a unit
// takes a StatusMode: with ReturnStatus its failure comes back as an IoStatus,
// with Fatal it ends the run through fail_io with the fatal error report.
//
// This is the layer's chief header: the connections are declared here, the
// statuses in io_status, the record buffer in record_buffer, the failure rule
// and the report in fatal_report, standard error's report lines and status
// line in error_stream, start-up and the ends of the run in
// run_environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error_stream.hpp"
#include "runtime/fatal_report.hpp"
#include "io/io_status.hpp"
#include "io/record_buffer.hpp"
#include "runtime/run_environment.hpp"

namespace quilmeran {

enum class OpenStatus {
  Old,      // the file must exist
  Unknown,  // an existing file is used, else an empty one is created
};

inline constexpr std::int32_t CONSOLE_INPUT = -4;
inline constexpr std::int32_t CONSOLE_OUTPUT = -1;

// One numbered connection.
struct Unit {
  std::int32_t number = 0;
  bool connected = false;
  std::string file_name;  // the name printed in reports
  int fd = -1;
  bool owns_fd = false;   // false for the standard handles, which are never closed
  bool disk_file = false;
  bool read_only = false;
  bool cut_pending = false;  // cut the file right after the next record written
  int platform_error = 0;    // errno of the last failure handed back, for a later report
  int refusal = 0;  // errno of the last refused open, kept for messages that give the reason

  RecordBuffer input;
  // A unit connected to standard input reads through the console's buffer,
  // which may already hold what follows the answers typed so far.
  RecordBuffer* shared_input = nullptr;
  std::int64_t record_number = 0;  // line number of the last record read
};

// The unit with this number (created unconnected on first use; the console
// units are connected from the start).
Unit& unit(std::int32_t number);

// Connects a unit to the file or device named by a blank-padded answer.
// Opened "unknown", the file is written, so it may not be a file that the run
// holds: one kept by hold_file, then the regular files of standard input
// (when a unit reads it), output and error, in that order. Such an open is
// refused with error 30 before anything is written, a line naming the file.
IoStatus open_unit(std::int32_t number, std::string_view name, OpenStatus status,
                   StatusMode mode);
// Keeps the regular file that a unit is connected to as one that the run
// holds, for the rest of the run, also once the unit is closed: a unit
// opened "unknown" may not be connected to it. `what` names it in the
// refusal ("the grid file"); a device or a pipe is not kept. Holding a file
// for the same unit again replaces the one held before.
void hold_file(std::int32_t number, std::string_view what);
// Disconnects a unit; the file is kept. A unit not connected: no effect.
IoStatus close_unit(std::int32_t number, StatusMode mode);
// Moves a unit back to its first record; the next record written cuts the file.
IoStatus rewind_unit(std::int32_t number, StatusMode mode);

// Reads the next record of a connected unit: 0 and the record, or the failure
// handed to fail_io (end of file as IO_END_OF_FILE).
IoStatus read_record(Unit& u, std::string_view& record, StatusMode mode);
// The bytes of a unit's input that wait to be handed out as records, after
// reading ahead to at least `wanted` of them where the input has as many:
// for readers that find the records themselves; a disk file is read by the
// jobs of `parallel` where it is given. A refusal comes back
// unreported; the next read_record meets it again and reports it.
IoStatus read_ahead(Unit& u, std::size_t wanted, std::string_view& block, bool& at_end,
                    const ParallelJobs* parallel = nullptr);
// Hands out the first `bytes` waiting bytes, `records` whole records, as if
// read_record had read them.
void skip_records(Unit& u, std::size_t bytes, std::int64_t records);
// Passes one complete record, line end included, to the file system in a
// single write request, and cuts the file after it when the cut flag is set.
// A record that a disk file takes only in part, or refuses, is cut off again.
IoStatus write_record(Unit& u, std::string_view bytes, StatusMode mode);
// Passes `count` complete records of `record_bytes` each, one after the
// other, each in a single write request as write_record does; the first
// refused ends the statement with its failure, the records before it in the
// file. A console interrupt that comes meanwhile waits for the last of them
// (or the refusal), so callers hand over only what a few milliseconds write.
IoStatus write_records(Unit& u, const char* records, std::size_t record_bytes, std::size_t count,
                       StatusMode mode);

// Whether a connected unit is a terminal.
bool is_terminal(const Unit& u);
// The length of a connected disk file in bytes; -1 for anything else.
std::int64_t disk_file_size(const Unit& u);
// The share of a disk file read so far from the file system, 0 to 1; -1
// for anything else, which has no known length.
double share_read(const Unit& u);

}  // namespace quilmeran
