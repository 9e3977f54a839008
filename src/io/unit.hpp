// Numbered connections to files and the console, and the table that holds them.
//
// Only this layer talks to the operating system about files. An operation
// that can fail comes in two forms (see doc/hacking.md, "Failures"): the
// plain one throws the failure as a FatalFailure through fail_io, for a
// caller whose run it ends; the try_ one hands it back as an IoStatus that
// the caller must look at, the platform's code kept on the unit for a report
// that the caller makes itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/io_status.hpp"
#include "io/record_buffer.hpp"
#include "io/unit_failure.hpp"

struct stat;

namespace quilmeran {

enum class OpenStatus {
  Old,      // the file must exist
  Unknown,  // an existing file is used, else an empty one is created
};

inline constexpr std::int32_t CONSOLE_INPUT = -4;
inline constexpr std::int32_t CONSOLE_OUTPUT = -1;

class UnitTable;

// One numbered connection, made by its table (UnitTable::open) and handed to
// the code that reads or writes it.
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
  // An unconnected unit of this number.
  explicit Unit(std::int32_t number) : number_(number) {}
  // A console unit, connected from the start to a standard descriptor that
  // it never closes.
  Unit(std::int32_t number, int fd, std::string_view name);
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  std::int32_t number() const { return number_; }
  // The name printed in reports.
  const std::string& file_name() const { return file_name_; }
  bool is_connected() const { return connected_; }
  bool is_disk_file() const { return disk_file_; }
  // errno of the last refused open, kept for messages that give the reason.
  int refusal() const { return refusal_; }
  // Line number of the last record read.
  std::int64_t record_number() const { return record_number_; }

  // Connects the unit to the file or device named by a blank-padded
  // answer, closing it first when connected; `table` knows the files that
  // the run holds, which a unit opened "unknown" may not be connected to,
  // and the console's buffer, through which a unit on standard input reads.
  // A refusal of the program's own (a held file) is thrown with its reason
  // by connect; try_connect hands back its error number alone.
  void connect(std::string_view name, OpenStatus status, UnitTable& table);
  [[nodiscard]] IoStatus try_connect(std::string_view name, OpenStatus status, UnitTable& table);

  // Refuses a record longer than `bytes` (error 22) until the unit is closed:
  // for readers of a single line, which a file without line ends would
  // otherwise fill the memory with.
  void limit_records(std::size_t bytes);
  // Disconnects the unit; the file is kept. A unit not connected: no effect.
  void close();
  [[nodiscard]] IoStatus try_close();
  // Moves the unit back to its first record; the next record written cuts the file.
  void rewind();
  [[nodiscard]] IoStatus try_rewind();
  // For a unit on which no record was written: an existing disk file that
  // holds bytes is cut to none, so that it holds what was written, nothing.
  // A read-only unit fails as its first record would (47); a refused cut is 38.
  void empty_unwritten();

  // Reads the next record of a connected unit (end of file as IO_END_OF_FILE,
  // thrown as error 24).
  void read_record(std::string_view& record);
  [[nodiscard]] IoStatus try_read_record(std::string_view& record);
  // The bytes of the unit's input that wait to be handed out as records,
  // after reading ahead to at least `wanted` of them where the input has as
  // many: for readers that find the records themselves. A refusal comes back
  // unreported; the next read_record meets it again and reports it.
  [[nodiscard]] IoStatus try_read_ahead(std::size_t wanted, std::string_view& block,
                                        bool& at_end);
  // Hands out the first `bytes` waiting bytes, `records` whole records, as if
  // read_record had read them.
  void skip_records(std::size_t bytes, std::int64_t records);

  // For readers that read a disk file by position, on several threads at
  // once: where its bytes not yet handed out begin (-1 for anything but a
  // disk file); up to `bytes` of it from `position` on, as many as were read
  // (0 at the end of the file, -1 where the system refused, errno set), which
  // any thread may ask while the unit's own thread waits; and the unit moved
  // on to `position`, a record's beginning, what it had read ahead forgotten,
  // as if read_record had read `records` more records.
  std::int64_t unread_position() const;
  std::int64_t read_at(std::int64_t position, char* into, std::size_t bytes) const;
  void resume_at(std::int64_t position, std::int64_t records);
  // Passes one complete record, line end included, to the file system in a
  // single write request, and cuts the file after it when the cut flag is set.
  // A record that a disk file takes only in part, or refuses, is cut off again.
  void write_record(std::string_view bytes);
  // Passes `count` complete records of `record_bytes` each, one after the
  // other, each in a single write request as write_record does; the first
  // refused ends the statement with its failure, the records before it in the
  // file. A console interrupt that comes meanwhile waits for the last of them
  // (or the refusal), so callers hand over only what a few milliseconds write.
  // A record that could not be cut back after a refusal is told on a report
  // line of its own before the failure is thrown.
  void write_records(const char* records, std::size_t record_bytes, std::size_t count);

  // Whether the unit is connected to a terminal.
  bool is_terminal() const;
  // The length of a connected disk file in bytes; -1 for anything else.
  std::int64_t disk_file_size() const;
  // The share of a disk file read so far from the file system, 0 to 1; -1
  // for anything else, which has no known length.
  double share_read() const;

  // Throws the failure of a status that a try_ operation handed back, with
  // the platform code kept on the unit (then cleared), the end of the file
  // as error 24. Never inlined, so that the traceback names it.
  [[noreturn, gnu::noinline]] void fail_io(IoStatus status);
  // Throws the failure on the unit for a caller that handles no failure
  // itself: with the platform code given, else the one kept on the unit
  // (then cleared). Never inlined, so that the traceback names it; not
  // marked cold, which would move the call into a part of its caller that a
  // stripped program cannot name.
  [[noreturn, gnu::noinline]] void throw_failure(std::int32_t error, int platform_code);
  // The same for a refusal that is the program's own: `reason` takes the
  // platform line's place.
  [[noreturn, gnu::noinline]] void throw_failure(std::int32_t error, std::string_view reason);
  // Hands back a failure status, its platform code kept on the unit for a
  // later report by fail_io or throw_failure: for readers over the unit
  // that find failures of their own.
  IoStatus failed(IoStatus status, int platform_code) {
    platform_error_ = platform_code;
    return status;
  }

  // For the table's files that the run holds: whether the unit reads
  // standard input as a file (not the console unit); the status of the
  // regular file it is connected to (false for anything else); a descriptor
  // of its own on that file, opened again through the unit's (-1 where
  // that cannot be).
  bool reads_standard_input() const;
  bool regular_file(struct stat& file) const;
  int open_again() const;
  // Releases the descriptor if the unit owns one, without a word: for a
  // table's last step, once no thread of the run is left.
  void release();

 private:
  RecordBuffer& input() { return shared_input_ != nullptr ? *shared_input_ : input_; }
  const RecordBuffer& input() const {
    return shared_input_ != nullptr ? *shared_input_ : input_;
  }
  void disconnect();
  // The steps of try_connect: a refused open, a device, a file.
  struct Refusal {
    std::int32_t error = IO_OK;
    int code = 0;
    std::string reason;  // a refusal of the program's own, else empty
  };
  Refusal connect_any(std::string_view name, OpenStatus status, UnitTable& table);
  Refusal connect_device(std::string_view device, int std_fd, const char* path, OpenStatus status,
                         UnitTable& table);
  Refusal connect_file(std::string_view name, OpenStatus status, const UnitTable& table);
  // The refused open recorded: the name kept for the report, the unit
  // disconnected.
  void refuse(const Refusal& refusal);
  IoStatus try_write_records(const char* records, std::size_t record_bytes, std::size_t count,
                             int& cut_error);
  int cut_back(std::int64_t start, std::size_t done);
  IoStatus write_and_cut(std::string_view bytes, std::int64_t& position, int& error,
                         int& cut_error);

  std::int32_t number_;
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

// A unit as open leaves it: connected when the status is IO_OK.
struct OpenedUnit {
  Unit& unit;
  IoStatus status;
};

// The units of one run, by number, with the console's two: made and owned
// by each command's main (a test or a fuzz target makes its own) and handed
// to the code that opens units; the rest is handed the units themselves.
// The numbers are the classic program's interface, which its messages name.
// The table also knows the files that the run holds (hold_file), which a
// unit opened "unknown" may not be connected to. Used on one thread, the
// main one, like the opens and closes of its units.
class UnitTable {
 public:
  UnitTable();
  // Releases every descriptor of its units and of its held files.
  ~UnitTable();
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;

  // The unit with this number (made unconnected on first use; the console
  // units are connected from the start).
  Unit& unit(std::int32_t number);
  Unit& console_input() { return unit(CONSOLE_INPUT); }
  Unit& console_output() { return unit(CONSOLE_OUTPUT); }

  // Connects unit `number` to the file or device named by a blank-padded
  // answer. Opened "unknown", the file is written, so it may not be a file
  // that the run holds: one kept by hold_file, then the regular files of
  // standard input (when a unit reads it), output and error, in that order.
  // Such an open is refused with error 30 before anything is written, a
  // line naming the file.
  Unit& open(std::int32_t number, std::string_view name, OpenStatus status);
  [[nodiscard]] OpenedUnit try_open(std::int32_t number, std::string_view name, OpenStatus status);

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

  // Why a file opened with `status`, which the run writes when it is
  // "unknown", may not be: the line that refuses it; empty when it may.
  std::string held_file_refusal(OpenStatus status, const struct stat& file) const;
  // Releases the descriptor of every connected unit that owns one, without
  // a word: the mains' last step, once no thread of the run is left.
  void close_all();

 private:
  // The program's files, the console units and the units of tests.
  static constexpr std::size_t SLOTS = 16;
  // A file kept by hold_file, one for each unit, and a descriptor of its own
  // on it until let_go_of_held_files (-1 after).
  struct HeldFile;

  std::array<std::optional<Unit>, SLOTS> units_;
  std::vector<HeldFile> held_;
};

}  // namespace quilmeran
