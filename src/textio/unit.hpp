// Numbered connections to files and the console, and the one failure rule.
//
// Only this layer talks to the operating system. Every operation on a unit
// takes a StatusMode: with ReturnStatus its failure comes back as an IoStatus,
// with Fatal it ends the run through fail_io with the fatal error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quilmeran {

// 0 success, -1 end of file, -2 end of record, else an error number.
using IoStatus = std::int32_t;
inline constexpr IoStatus IO_OK = 0;
inline constexpr IoStatus IO_END_OF_FILE = -1;
inline constexpr IoStatus IO_END_OF_RECORD = -2;

// The error numbers of the catalogue that this program's statements can meet.
enum ErrorNumber : std::int32_t {
  ERR_PERMISSION = 9,        // open: access refused even for reading
  ERR_REWIND = 20,           // rewind: the file cannot be repositioned
  ERR_RECORD_TOO_LONG = 22,  // reading: the record buffer cannot grow
  ERR_END_OF_FILE = 24,      // reading past the last record
  ERR_CLOSE = 28,            // close: the file cannot be closed
  ERR_FILE_NOT_FOUND = 29,   // open: the file or its folder does not exist
  ERR_OPEN_FAILURE = 30,     // open: too many files, a sharing conflict, other refusals
  ERR_WRITE = 38,            // writing refused, e.g. a full disk
  ERR_READ = 39,             // reading refused
  ERR_NO_MEMORY = 41,        // a unit, buffer or array cannot be allocated
  ERR_NO_DEVICE = 42,        // open: no such device
  ERR_FILE_NAME = 43,        // open: not a valid file name, or too long
  ERR_WRITE_READONLY = 47,   // writing to a unit connected read-only
  ERR_SYNTAX = 59,           // free-format reading: malformed value
  ERR_OUTPUT_CONVERSION = 63,  // output field too narrow; never reported
  ERR_INPUT_CONVERSION = 64,   // text that cannot be converted to its type
  ERR_RECORD_OVERFLOW = 66,    // no memory for a growing output record
  ERR_CONSOLE_EVENT = 200,     // console interrupt
};

// The catalogue's message text; "%d" stands for the unit number, "%s" for its file name.
std::string_view error_message(std::int32_t number);

struct Unit;
// The catalogue's message for a failure on a unit, its number and name filled in.
std::string unit_error_text(std::int32_t number, const Unit& u);

enum class StatusMode {
  Fatal,         // failures are reported and end the run
  ReturnStatus,  // failures come back to the caller, nothing is reported
};

enum class OpenStatus {
  Old,      // the file must exist
  Unknown,  // an existing file is used, else an empty one is created
};

inline constexpr std::int32_t CONSOLE_INPUT = -4;
inline constexpr std::int32_t CONSOLE_OUTPUT = -1;

// Runs job(k) for every k below `jobs`, on the caller's threads, and
// returns when all have returned.
using ParallelJobs =
    std::function<void(std::size_t jobs, const std::function<void(std::size_t)>& job)>;

// Reads a connection's text in large blocks and hands out records (lines
// without their line end) as views into the block.
class RecordBuffer {
 public:
  // Returns 0 and the next record, -1 at the end of the input, ERR_READ when
  // the read is refused (errno in platform_error), ERR_RECORD_TOO_LONG when
  // the buffer cannot grow. The view stays valid until the next call.
  IoStatus next_record(int fd, std::string_view& record, int& platform_error);
  // Forgets everything read ahead.
  void reset();
  // Reads ahead until at least `wanted` bytes wait to be handed out or the
  // input has ended, and returns all waiting bytes; `at_end` tells whether
  // the input has more. Failures as for next_record. The view stays valid
  // until the next call other than skip. With `parallel`, a file that has a
  // position is read in pieces, one job each.
  IoStatus read_ahead(int fd, std::size_t wanted, std::string_view& block, bool& at_end,
                      int& platform_error, const ParallelJobs* parallel = nullptr);
  // Hands out the first `count` waiting bytes, which end after a line end
  // or at the end of the input.
  void skip(std::size_t count);

 private:
  void compact();
  bool grow_to(std::size_t capacity);
  IoStatus read_once(int fd, int& platform_error);
  bool fill_in_pieces(int fd, const ParallelJobs& parallel, IoStatus& status,
                      int& platform_error);

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t scanned_ = 0;  // no line end lies in [begin_, scanned_)
  bool at_end_ = false;    // the connection reported the end of its input
};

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
  int platform_error = 0;    // errno of the last failure, for the report
  int refusal = 0;  // errno of the last refused open, kept for messages that give the reason
  StatusMode mode = StatusMode::Fatal;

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
IoStatus open_unit(std::int32_t number, std::string_view name, OpenStatus status,
                   StatusMode mode);
// Disconnects a unit; the file is kept. A unit not connected: no effect.
IoStatus close_unit(std::int32_t number, StatusMode mode);
// Moves a unit back to its first record; the next record written cuts the file.
IoStatus rewind_unit(std::int32_t number, StatusMode mode);

// Reads the next record of a connected unit: 0 and the record, or the failure
// handed to fail_io (end of file as ERR_END_OF_FILE).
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
IoStatus write_record(Unit& u, std::string_view bytes, StatusMode mode);

// The one failure rule: with ReturnStatus the status comes back (end of file
// as -1); error 63 comes back unreported; otherwise the fatal report is
// written and the run ends with the error number as exit status.
IoStatus fail_io(Unit& u, std::int32_t error, int platform_code, StatusMode mode);
// Reports a severe failure that belongs to no unit (error 41) and ends the run.
[[noreturn]] void report_error(std::int32_t error);

// Ends the run: every connected unit is closed, nothing is written.
[[noreturn]] void stop_run(int exit_status = 0);
[[noreturn]] void end_run();

// The machine's memory and swap in bytes: no block larger than this can be had.
std::uint64_t machine_memory_bytes();
// The number of processors this process may run on (at least 1).
unsigned usable_cores();

// Writes one line to standard error, prefixed by the program's report prefix.
void write_report_line(std::string_view text);

// Standard error may hold, below the reports, one line that is redrawn in
// place (the progress of the point loop): on a terminal it is drawn over
// itself, elsewhere each drawing is a line of its own. Every report clears
// it first, and nothing is drawn once a report has ended the run.
// On a terminal, a line that is cut to its width; `on_a_new_line` moves
// down first, below a line that console output left open.
void draw_status_line(std::string_view text, bool on_a_new_line = false);
void clear_status_line();
bool error_stream_is_terminal();
// Whether a connected unit is a terminal.
bool is_terminal(const Unit& u);
// The share of a disk file read so far from the file system, 0 to 1; -1
// for anything else, which has no known length.
double share_read(const Unit& u);

// Start-up: rounding to nearest with exceptions masked, closed standard
// descriptors held by /dev/null, broken pipes as write failures, and console
// interrupts taken on a thread of their own. Call once, before any other
// thread starts.
void prepare_run();

namespace detail {

// Called, when set, in place of the fatal report and the end of the run, with
// the error number. It must not return: the fuzz targets throw from it, so
// that one process can try many inputs. The program never sets it.
using FatalHook = void (*)(std::int32_t error);
void set_fatal_hook(FatalHook hook);

}  // namespace detail

}  // namespace quilmeran
