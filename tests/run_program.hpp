// Runs the real executable on real files in a temporary folder.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quilmeran::testing {

// Whether the tests run under the address sanitizer, which cannot start
// under an address-space limit and whose allocator aborts where it cannot
// give memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

struct ProgramRun {
  std::string out;   // standard output, byte for byte
  std::string err;   // standard error
  int exit_status = -1;  // the exit status, or 128 + the signal that ended it
  long max_rss_kb = 0;   // the program's peak resident memory
  // From the interrupt sent to the end of the program, when one was sent.
  double interrupt_to_end_ms = 0;
};

// A fresh temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file in the folder and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct RunOptions {
  std::vector<std::string> args;
  // Run as an unprivileged user when the tests run as root, so that file
  // permissions mean what they mean to users (the folder must let it in).
  bool unprivileged = false;
  // When set, this signal is sent once standard output holds interrupt_when,
  // and standard input stays open until then.
  int interrupt = 0;
  std::string interrupt_when;
  // When set, the interrupt is sent instead once this file of the folder
  // holds at least interrupt_file_bytes.
  std::string interrupt_when_file;
  std::uintmax_t interrupt_file_bytes = 0;
  // When set, standard input stays open until standard output holds this
  // text, and is closed then: the program meets its end while it waits.
  std::string close_input_when;
  // When set, the reading end of standard output is closed once it holds
  // this text: the program's next console write meets a broken pipe.
  std::string close_output_when;
  // The program starts with its standard input, output or error closed.
  bool input_closed = false;
  bool output_closed = false;
  bool error_closed = false;
  // Standard error is a terminal (a pseudo-terminal that passes every byte
  // as written), read as `err`.
  bool error_on_terminal = false;
  // SIGPIPE keeps its default action in the program, as a shell starts it;
  // otherwise the program inherits this process's choice to ignore it.
  bool default_sigpipe = false;
  // A run still going after this many seconds is killed (exit status 137).
  int timeout_seconds = 0;
  // A program that runs the executable, with its own arguments before it,
  // such as a memory checker; looked up in PATH.
  std::vector<std::string> wrapper;
  // When set, this executable runs in place of the program under test.
  std::filesystem::path program;
  // Resource limits (setrlimit) of the program's process, set after the
  // change to the unprivileged user.
  std::vector<std::pair<int, rlim_t>> limits;
  // NAME=value entries added to the program's environment.
  std::vector<std::string> environment;
  // When set, once standard output holds pause_at, during_pause is called
  // with the program waiting for more input, and input_after_pause is
  // written to standard input after it returns.
  std::string pause_at;
  std::function<void()> during_pause;
  std::string input_after_pause;
};

inline RunOptions as_unprivileged() {
  RunOptions o;
  o.unprivileged = true;
  return o;
}

inline RunOptions interrupted_at(int signal, std::string when) {
  RunOptions o;
  o.interrupt = signal;
  o.interrupt_when = std::move(when);
  return o;
}

// Runs the program in `folder` with `input` on standard input.
ProgramRun run_program(const std::filesystem::path& folder, const std::string& input,
                       const RunOptions& options = {});

// Why the program cannot be run as user nobody in `folder` when the tests run
// as root; empty when it can, or when the tests do not run as root.
std::string cannot_run_unprivileged(const std::filesystem::path& folder);

// The path of the executable under test.
std::filesystem::path program_path();

// The first processor of this process's affinity mask: a run held to one
// core takes it, so that the tests keep to the processors they were given
// (taskset -c 3,4 ctest ...).
int first_processor();

}  // namespace quilmeran::testing
