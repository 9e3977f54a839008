// Outputs of the companion commands that appear whole or not at all, and
// that never replace what is not theirs to replace.
//
// An output that exists and is not a regular file (a device, a FIFO) is
// written into, never replaced. Anything else is written to a temporary
// beside it, made exclusively under a name nobody can guess (cut to fit the
// folder's longest name), synced, and renamed over it only when complete,
// the folder synced after. A symbolic link is followed and the file it
// leads to replaced (the link stays), a file of several hard links is
// replaced under the given name only. A replaced file keeps its mode (less
// the set-id and sticky bits), its owner and group where the user may set
// them, its ACL and its extended attributes; a new one is made as any new
// file there (the umask, the folder's default ACL). Refused: a file the
// user may not write, and in a shared sticky folder a link or file of
// another user (neither the user's nor the folder owner's), as the system
// refuses them to open. The one temporary of the process is removed on
// every failure and at a signal by runtime/interrupts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/command_failure.hpp"

namespace quilmeran {

// Whether two names lead to the same file (device and inode, through
// symbolic and hard links); false when either does not exist.
bool same_file(const std::string& a, const std::string& b);

// One output written by a stream of bytes.
class OutputFile {
 public:
  // Opens the output (a FIFO's open waits for its reader); throws CommandFailure.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes the temporary unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whether the output is a device or FIFO written into directly.
  bool in_place() const { return temporary_.empty(); }
  // The bytes free to this user on the file system of the temporary; -1 in place.
  std::int64_t free_bytes() const;
  // Throws CommandFailure when the system refuses the write (a full disk, a
  // file size limit, a closed reader).
  void write(std::string_view bytes);
  // Closes the output and, for a temporary, puts it in place; throws CommandFailure.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& what, int error) const;

  std::string path_;       // as the user gave it
  std::string target_;     // the file replaced: the path with its links followed
  std::string temporary_;  // empty when writing to the path itself
  int fd_ = -1;
  // The bytes written, and those of them whose writing to the disk began.
  static constexpr std::int64_t WRITEBACK_BYTES = std::int64_t{8} << 20;
  std::int64_t written_ = 0;
  std::int64_t started_ = 0;
};

// One output made by a writer that opens its files by name and may make
// side files beside them (the raster drivers): it writes at scratch_path(),
// in a private folder that nobody else can enter, beside a regular output
// or in $TMPDIR for a device or FIFO.
class OutputFolder {
 public:
  // Makes the private folder; throws CommandFailure. For a device or FIFO,
  // whose name says nothing of the format, the scratch file's name ends in
  // `extension`, which some writers demand.
  explicit OutputFolder(const std::string& path, const std::string& extension = "");
  ~OutputFolder();  // removes the folder and everything in it unless committed
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  bool in_place() const { return in_place_; }
  const std::string& scratch_path() const { return scratch_; }
  // The files that commit() puts in place: the output and its side files.
  std::vector<std::string> files() const;
  // Moves every file of the folder beside the output, the output last, or
  // copies the one file into the device or FIFO; a device or FIFO cannot
  // take side files, which are refused. The old side files replaced are
  // kept until the output is in place, and put back where it cannot be.
  // Throws CommandFailure.
  void commit();

 private:
  // The steps of commit.
  void copy_in_place(const std::vector<std::string>& side) const;
  void sync_written() const;
  void prepare_replacement(const std::vector<std::string>& side) const;
  void move_in_place(const std::vector<std::string>& side) const;

  std::string path_;
  std::string target_;
  std::string folder_;
  std::string scratch_;
  bool in_place_ = false;
};

}  // namespace quilmeran
