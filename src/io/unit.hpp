// Numbered connections to files and the console.
//
// Only this layer talks to the operating system about files. Every operation
// on a unit takes a StatusMode: with ReturnStatus its failure comes back as
// an IoStatus, with Fatal it is thrown through fail_io (io/unit_failure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/io_status.hpp"
#include "io/record_buffer.hpp"
#include "io/unit_failure.hpp"

namespace quilmeran {

enum class OpenStatus {
  Old,      // the file must exist
  Unknown,  // an existing file is used, else an empty one is created
};

inline constexpr std::int32_t CONSOLE_INPUT = -4;
inline constexpr std::int32_t CONSOLE_OUTPUT = -1;

// One numbered connection. Its state belongs to this layer's operations.
//
// Not thread safe: one thread at a time uses a unit. During the point loop
// the maker thread reads the point unit (its buffer, its position, its
// record number) while the writer writes the result unit and may ask the
// point unit's size and the share read (share_read, disk_file_size), which
// read only its descriptor and kind, never changed while it is connected.
// Units are opened and closed on the main thread, with no other thread of
// the run running.
class Unit {
 public:
  std::int32_t number() const { return number_; }
  // The name printed in reports.
  const std::string& file_name() const { return file_name_; }
  bool is_connected() const { return connected_; }
  bool is_disk_file() const { return disk_file_; }
  // errno of the last refused open, kept for messages that give the reason.
  int refusal() const { return refusal_; }
  // Line number of the last record read.
  std::int64_t record_number() const { return record_number_; }

 private:
  // The operations of unit.cpp, and the failure rule, which keeps the
  // platform code of a failure handed back.
  friend struct UnitTable;
  friend Unit& unit(std::int32_t);
  friend void hold_file(const Unit&, std::string_view);
  friend IoStatus close_unit(Unit&, StatusMode);
  friend void limit_records(Unit&, std::size_t);
  friend IoStatus rewind_unit(Unit&, StatusMode);
  friend IoStatus empty_unwritten(Unit&, StatusMode);
  friend IoStatus read_record(Unit&, std::string_view&, StatusMode);
  friend IoStatus read_ahead(Unit&, std::size_t, std::string_view&, bool&);
  friend void skip_records(Unit&, std::size_t, std::int64_t);
  friend std::int64_t unread_position(const Unit&);
  friend std::int64_t read_at(const Unit&, std::int64_t, char*, std::size_t);
  friend void resume_at(Unit&, std::int64_t, std::int64_t);
  friend IoStatus write_records(Unit&, const char*, std::size_t, std::size_t, StatusMode);
  friend bool is_terminal(const Unit&);
  friend std::int64_t disk_file_size(const Unit&);
  friend double share_read(const Unit&);
  friend void close_all_units();
  friend IoStatus fail_io(Unit&, IoStatus, int, StatusMode);
  friend void throw_failure(Unit&, std::int32_t, int);
  friend void throw_failure(Unit&, std::int32_t, std::string_view);

  std::int32_t number_ = 0;
  bool connected_ = false;
  std::string file_name_;
  int fd_ = -1;
  bool owns_fd_ = false;  // false for the standard handles, which are never closed
  bool disk_file_ = false;
  bool read_only_ = false;
  bool cut_pending_ = false;  // cut the file right after the next record written
  int platform_error_ = 0;    // errno of the last failure handed back, for a later report
  int refusal_ = 0;

  RecordBuffer input_;
  // A unit connected to standard input reads through the console's buffer,
  // which may already hold what follows the answers typed so far.
  RecordBuffer* shared_input_ = nullptr;
  std::int64_t record_number_ = 0;
};

// The unit with this number (created unconnected on first use; the console
// units are connected from the start). The numbers are the classic
// program's interface, which its messages name: only the opening of a unit
// and tests reach a unit by its number; the rest is handed the unit.
Unit& unit(std::int32_t number);
Unit& console_input();
Unit& console_output();

// A unit as open_unit leaves it: connected when the status is IO_OK.
struct OpenedUnit {
  Unit& unit;
  IoStatus status;
};

// Connects a unit to the file or device named by a blank-padded answer.
// Opened "unknown", the file is written, so it may not be a file that the run
// holds: one kept by hold_file, then the regular files of standard input
// (when a unit reads it), output and error, in that order. Such an open is
// refused with error 30 before anything is written, a line naming the file.
OpenedUnit open_unit(std::int32_t number, std::string_view name, OpenStatus status,
                     StatusMode mode);
// Keeps the regular file that a unit is connected to as one that the run
// holds, for the rest of the run, also once the unit is closed: a unit
// opened "unknown" may not be connected to it. `what` names it in the
// refusal ("the grid file"); a device or a pipe is not kept. Holding a file
// for the same unit again replaces the one held before. The file is also
// held open until let_go_of_held_files, once the file written has been
// opened and checked: closed and replaced under its name, its device and
// inode could pass to a file made meanwhile, which would then pass for it.
void hold_file(const Unit& u, std::string_view what);
void let_go_of_held_files();
// Forgets every file held, as a process that makes one run after another
// does once a run has ended: the next run holds only its own.
void forget_held_files();
// Refuses a record longer than `bytes` (error 22) until the unit is closed:
// for readers of a single line, which a file without line ends would
// otherwise fill the memory with.
void limit_records(Unit& u, std::size_t bytes);
// Disconnects a unit; the file is kept. A unit not connected: no effect.
IoStatus close_unit(Unit& u, StatusMode mode);
// Moves a unit back to its first record; the next record written cuts the file.
IoStatus rewind_unit(Unit& u, StatusMode mode);
// For a unit on which no record was written: an existing disk file that
// holds bytes is cut to none, so that it holds what was written, nothing.
// A read-only unit fails as its first record would (47); a refused cut is 38.
IoStatus empty_unwritten(Unit& u, StatusMode mode);

// Reads the next record of a connected unit: 0 and the record, or the failure
// handed to fail_io (end of file as IO_END_OF_FILE).
IoStatus read_record(Unit& u, std::string_view& record, StatusMode mode);
// The bytes of a unit's input that wait to be handed out as records, after
// reading ahead to at least `wanted` of them where the input has as many:
// for readers that find the records themselves. A refusal comes back
// unreported; the next read_record meets it again and reports it.
IoStatus read_ahead(Unit& u, std::size_t wanted, std::string_view& block, bool& at_end);
// Hands out the first `bytes` waiting bytes, `records` whole records, as if
// read_record had read them.
void skip_records(Unit& u, std::size_t bytes, std::int64_t records);

// For readers that read a disk file by position, on several threads at
// once: where its bytes not yet handed out begin (-1 for anything but a
// disk file); up to `bytes` of it from `position` on, as many as were read
// (0 at the end of the file, -1 where the system refused, errno set), which
// any thread may ask while the unit's own thread waits; and the unit moved
// on to `position`, a record's beginning, what it had read ahead forgotten,
// as if read_record had read `records` more records.
std::int64_t unread_position(const Unit& u);
std::int64_t read_at(const Unit& u, std::int64_t position, char* into, std::size_t bytes);
void resume_at(Unit& u, std::int64_t position, std::int64_t records);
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

// Releases the descriptor of every connected unit that owns one: the mains'
// last step, once no thread of the run is left.
void close_all_units();

}  // namespace quilmeran
