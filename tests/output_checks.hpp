// What the tests of the companions' outputs set up and look at: device nodes
// and FIFOs of their own, a reader of a FIFO, the type and mode of a path,
// temporaries left behind.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell_command.hpp"

namespace quilmeran::testing {

// The type of what a path names, its links not followed.
inline std::string type_of(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "device";
  if (S_ISREG(st.st_mode)) return "file";
  return "other";
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline gid_t group_of(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_gid : 0;
}

// A node of a memory device (3 null, 7 full: every write fails with ENOSPC)
// in the test's own folder, never the machine's /dev; an empty string, or
// why it cannot be made here (no privilege, a folder mounted nodev).
inline std::string make_memory_device(const std::filesystem::path& path, unsigned minor) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) != 0)
    return std::string("no device node can be made here: ") + std::strerror(errno);
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return std::string("the device node cannot be opened: ") + std::strerror(errno);
  ::close(fd);
  return "";
}

inline std::string make_null_device(const std::filesystem::path& path) {
  return make_memory_device(path, 3);
}

inline std::string make_full_device(const std::filesystem::path& path) {
  return make_memory_device(path, 7);
}

// Reads everything that comes through a FIFO, on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(std::filesystem::path path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      const int fd = ::open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      char block[65536];
      ssize_t n;
      while ((n = ::read(fd, block, sizeof block)) > 0) bytes_.append(block, static_cast<std::size_t>(n));
      ::close(fd);
    });
  }
  ~FifoReader() { release(); }
  // Waits for the writer's end and returns what came.
  const std::string& bytes() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }
  // Ends a reader that no writer came to.
  void release() {
    if (!thread_.joinable()) return;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    thread_.join();
  }

 private:
  std::filesystem::path path_;
  std::string bytes_;
  std::thread thread_;
};

// The temporaries left in a folder: names with ".partial-".
inline std::string temporaries_in(const std::filesystem::path& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".partial-") != std::string::npos)
      names += entry.path().filename().string() + " ";
  return names;
}

// Holds an exclusive lock on a file, as a run of the program holds its
// result file while it writes it.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// The prefix of a command run as a second user, nobody (65534).
inline const std::string OTHER_USER = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Lets a second user into the test's folder to run `exe` there; why that
// cannot be, or "". Only root can become another user.
inline std::string cannot_be_other_user(const std::filesystem::path& folder,
                                        const std::string& exe) {
  if (::geteuid() != 0) return "a second user needs root (setpriv)";
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  const CommandResult r =
      run_command(OTHER_USER + "test -x " + shell_quoted(exe) + " 2>&1 || exit 3", folder);
  if (r.exit_status == 3) return "user nobody may not run " + exe;
  return r.exit_status == 0 ? "" : "setpriv cannot make user nobody here: " + r.out + r.err;
}

// A folder that everybody may write and only owners clean up (as /tmp).
inline std::filesystem::path make_sticky_folder(const std::filesystem::path& folder) {
  const std::filesystem::path sticky = folder / "sticky";
  std::filesystem::create_directory(sticky);
  ::chmod(sticky.c_str(), 01777);
  return sticky;
}

// What getfacl prints of a file's ACL, without its header, or what getfattr
// prints of its user attributes.
inline std::string acl_of(const std::filesystem::path& file) {
  return run_command("getfacl -cp " + shell_quoted(file.string()), file.parent_path()).out;
}
inline std::string user_attributes_of(const std::filesystem::path& file) {
  return run_command("getfattr --absolute-names -d " + shell_quoted(file.string()) +
                         " | grep '^user'",
                     file.parent_path())
      .out;
}

// Why an ACL cannot be set in `folder` (no setfacl, a file system without
// ACLs), or "".
inline std::string cannot_set_acl(const std::filesystem::path& folder) {
  const CommandResult r =
      run_command("touch acl.probe && setfacl -m u:65534:r acl.probe && "
                  "setfattr -n user.probe -v 1 acl.probe; s=$?; rm -f acl.probe; exit $s",
                  folder);
  return r.exit_status == 0 ? ""
                            : "no ACL or extended attribute here (setfacl, setfattr): " + r.err;
}

// Gives the file `name` of `folder` (mode 0640) an ACL entry for nobody and
// the user attribute origin="kept", and keeps its ACL in acl.before; why
// that cannot be, or "".
inline std::string give_acl_and_attribute(const std::filesystem::path& folder,
                                          const std::string& name) {
  if (const std::string why = cannot_set_acl(folder); !why.empty()) return why;
  std::filesystem::permissions(folder / name, std::filesystem::perms(0640));
  const std::string file = shell_quoted(name);
  return run_command("setfacl -m u:65534:rw " + file + " && setfattr -n user.origin -v kept " +
                         file + " && getfacl -cp " + file + " > acl.before",
                     folder)
      .err;
}

// The folder acl/ with a default ACL, and in made.acl the ACL that a file
// made there gets; why that cannot be, or "".
inline std::string make_default_acl_folder(const std::filesystem::path& folder) {
  if (const std::string why = cannot_set_acl(folder); !why.empty()) return why;
  std::filesystem::create_directory(folder / "acl");
  return run_command("setfacl -d -m u:65534:rw,g::rw acl && touch acl/made && "
                     "getfacl -cp acl/made > made.acl",
                     folder)
      .err;
}

// The folder shared/, which everybody may write, holding the file `name`
// with `text`, write-protected.
inline void make_protected_shared_file(const std::filesystem::path& folder,
                                       const std::string& name, const std::string& text) {
  std::filesystem::create_directory(folder / "shared");
  std::filesystem::permissions(folder / "shared", std::filesystem::perms(0777));
  std::ofstream(folder / "shared" / name) << text;
  std::filesystem::permissions(folder / "shared" / name, std::filesystem::perms(0444));
}

// Whether strace's trace shows the temporary synced before the last rename
// and the folder synced after it.
inline void expect_synced_around_rename(const std::string& trace) {
  const std::size_t rename = trace.rfind("rename");
  ASSERT_NE(rename, std::string::npos) << trace;
  const std::size_t before = trace.rfind("fsync(", rename);
  EXPECT_NE(before, std::string::npos) << trace;
  EXPECT_NE(trace.find("fsync(", rename), std::string::npos) << trace;
}

// What must hold after the command of a row of an output table; `fifo` is
// what came through p, when a reader was there.
using AfterOutput = std::function<void(const std::filesystem::path&, const CommandResult&,
                                       const std::string& fifo)>;

// Runs the command of a row of an output table in `folder` through sh, with
// a FIFO p read meanwhile where `read_fifo` and p is one; then checks its
// exit status, standard error empty or beginning with `first_error`, what
// `after` says, and that no temporary is left.
inline void run_output_row(const std::filesystem::path& folder, const std::string& command,
                           bool read_fifo, int status, const std::string& first_error,
                           const AfterOutput& after) {
  std::unique_ptr<FifoReader> reader;
  if (read_fifo && type_of(folder / "p") == "fifo")
    reader = std::make_unique<FifoReader>(folder / "p");
  const CommandResult r = run_command(command, folder);
  const std::string fifo = reader ? reader->bytes() : "";
  EXPECT_EQ(r.exit_status, status) << r.err;
  if (first_error.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.err.rfind(first_error, 0), 0u) << r.err;
  }
  after(folder, r, fifo);
  EXPECT_EQ(temporaries_in(folder), "");
}

}  // namespace quilmeran::testing
