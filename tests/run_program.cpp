#include "run_program.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quilmeran::testing {

std::filesystem::path program_path() { return QUILMERAN_EXE; }

int first_processor() {
  cpu_set_t mask;
  if (::sched_getaffinity(0, sizeof mask, &mask) != 0)
    throw std::runtime_error("sched_getaffinity failed");
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mask)) return c;
  throw std::runtime_error("no processor in the affinity mask");
}

// mkdtemp replaces the X's in place, hence the writable string, and makes the folder with mode
// 0700: another user cannot enter it until a test widens its permissions.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quilmeran-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// A test may have taken away the owner's rights to the folder, which would stop the removal, so
// they are added back first. Errors are dropped because a destructor must not throw.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name, const std::string& content) const {
  std::filesystem::path file = path_ / name;
  // The temporary stream is closed at the end of this statement, so the content has been handed to
  // the system before a program is started on the file.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

// A file that cannot be opened reads as an empty string; exists() tells a missing file from an
// empty one.
std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempFolder::exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

namespace {

constexpr uid_t NOBODY = 65534;

// The child's last words before it gives up: the test shows them.
[[noreturn]] void child_fails(const std::string& what) {
  const std::string text = "run_program: " + what + ": " + std::strerror(errno) + "\n";
  // write and _exit bypass the stdio buffers and exit handlers that the child copied from the test
  // process; exit would run them a second time.
  [[maybe_unused]] ssize_t ignored = ::write(2, text.data(), text.size());
  ::_exit(127);
}

// The order matters: once setuid has given up root, the groups could no longer be changed.
bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
}

// The program where user nobody may run it: the build folder may lie in a
// folder that only its owner may enter (a clone in root's home or in a folder
// made by mktemp -d), so a copy in a folder that everyone may enter.
const std::filesystem::path& program_for_everyone() {
  // Declared before the copy so that the folder exists when the copy is made; both last until the
  // test process exits, and later calls reuse them.
  static TempFolder folder;
  static const std::filesystem::path copy = [] {
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    const fs::path file = folder.path() / program_path().filename();
    fs::copy_file(program_path(), file, fs::copy_options::overwrite_existing);
    // The mode is set outright, since the copy otherwise takes over the build file's mode, which
    // may shut others out.
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return file;
  }();
  return copy;
}

}  // namespace

// A forked child tries the access as nobody and reports through its exit status, because the test
// process could not become root again after the change.
std::string cannot_run_unprivileged(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return "";
  const std::filesystem::path& exe = program_for_everyone();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!become_nobody()) ::_exit(1);
    // access checks the real user ID, which setuid called by root has changed too, so the answer
    // is nobody's and not root's.
    if (::access(folder.c_str(), X_OK) != 0) ::_exit(2);
    ::_exit(::access(exe.c_str(), X_OK) == 0 ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case 0: return "";
    case 1: return "root cannot become user nobody (65534) here";
    case 2: return "user nobody may not enter the test folder " + folder.string() +
                   " (a temporary folder that only root may enter: set TMPDIR)";
    case 3: return "user nobody may not run the copy of the program in " +
                   exe.parent_path().string() + " (set TMPDIR to a folder everyone may enter)";
    default: return "the check for user nobody failed";
  }
}

namespace {

// The three standard streams of the child: [0] the end read, [1] the end
// written, all close-on-exec.
struct ChildStreams {
  int in[2];
  int out[2];
  int err[2];
};

ChildStreams make_streams(const RunOptions& options) {
  ChildStreams s;
  // Close-on-exec: a program started at the same time from another thread
  // must not inherit these ends, or this run never sees the end of its output.
  if (::pipe2(s.in, O_CLOEXEC) != 0 || ::pipe2(s.out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (options.error_on_terminal) {
    // The master end is read as the pipe's would be; raw, so that the
    // terminal adds no carriage return and echoes nothing.
    if (::openpty(&s.err[0], &s.err[1], nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    termios raw{};
    ::tcgetattr(s.err[1], &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(s.err[1], TCSANOW, &raw);
    for (int fd : s.err) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(s.err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  return s;
}

// The child: its streams, folder, user, limits and environment, then the
// program.
[[noreturn]] void start_child(const ChildStreams& s, const std::string& exe,
                              const std::filesystem::path& folder, bool unprivileged,
                              const RunOptions& options) {
  ::dup2(s.in[0], 0);
  ::dup2(s.out[1], 1);
  ::dup2(s.err[1], 2);
  for (int fd : {s.in[0], s.in[1], s.out[0], s.out[1], s.err[0], s.err[1]}) ::close(fd);
  if (options.input_closed) ::close(0);
  if (options.output_closed) ::close(1);
  if (options.error_closed) ::close(2);
  if (options.default_sigpipe) std::signal(SIGPIPE, SIG_DFL);
  if (::chdir(folder.c_str()) != 0) child_fails("cannot enter " + folder.string());
  if (unprivileged && !become_nobody()) child_fails("cannot become user nobody");
  for (const auto& [resource, limit] : options.limits) {
    const rlimit both{limit, limit};
    if (::setrlimit(resource, &both) != 0) child_fails("cannot set a resource limit");
  }
  for (const std::string& entry : options.environment)
    ::putenv(const_cast<char*>(entry.c_str()));
  std::vector<std::string> copies(options.wrapper);
  copies.push_back(exe);
  copies.insert(copies.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (options.wrapper.empty())
    ::execv(exe.c_str(), argv.data());
  else
    ::execvp(argv[0], argv.data());
  child_fails("cannot run " + std::string(argv[0]));
}

// The parent's side while the child runs: it feeds the input, gathers both
// outputs and does what the options ask when they show a text (interrupt,
// pause, close a stream), up to the timeout, then waits for the child.
class ChildExchange {
 public:
  using Clock = std::chrono::steady_clock;

  ChildExchange(pid_t pid, const ChildStreams& s, const std::filesystem::path& folder,
                std::string input, const RunOptions& options)
      : pid_(pid), folder_(folder), input_(std::move(input)), options_(options),
        pauses_(!options.pause_at.empty()),
        input_stays_open_(options.interrupt != 0 || !options.close_input_when.empty() ||
                          pauses_),
        in_fd_(s.in[1]), out_fd_(s.out[0]), err_fd_(s.err[0]),
        deadline_(Clock::now() + std::chrono::seconds(options.timeout_seconds)) {
    if (options.input_closed || (input_.empty() && !input_stays_open_)) {
      ::close(in_fd_);
      in_fd_ = -1;
    } else {
      ::fcntl(in_fd_, F_SETFL, O_NONBLOCK);
    }
    if (options.output_closed) {
      ::close(out_fd_);
      out_fd_ = -1;
    }
    if (options.error_closed) {
      ::close(err_fd_);
      err_fd_ = -1;
    }
  }

  ProgramRun run() {
    while (out_fd_ >= 0 || err_fd_ >= 0)
      if (!exchange()) break;
    if (in_fd_ >= 0) ::close(in_fd_);
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    if (interrupted_)
      run_.interrupt_to_end_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - interrupt_sent_).count();
    run_.max_rss_kb = usage.ru_maxrss;
    run_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return std::move(run_);
  }

 private:
  // One round of poll over the streams; false where poll failed.
  bool exchange() {
    const bool watch_file = watching_file();
    if (watch_file) interrupt_at_file_size();
    const int timeout_ms = poll_timeout(watch_file ? 1 : -1);
    pollfd fds[3];
    int count = 0;
    if (out_fd_ >= 0) fds[count++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[count++] = {err_fd_, POLLIN, 0};
    if (in_fd_ >= 0 && written_ < input_.size()) fds[count++] = {in_fd_, POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(count), timeout_ms) < 0 && errno != EINTR) return false;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      // A descriptor that on_output closed in this round.
      if (fds[i].fd != in_fd_ && fds[i].fd != out_fd_ && fds[i].fd != err_fd_) continue;
      if (fds[i].fd == in_fd_)
        write_input();
      else
        read_output(fds[i].fd);
    }
    return true;
  }

  bool watching_file() const {
    return options_.interrupt != 0 && !interrupted_ && !options_.interrupt_when_file.empty();
  }

  void interrupt_at_file_size() {
    std::error_code ignored;
    if (std::filesystem::file_size(folder_ / options_.interrupt_when_file, ignored) >=
            options_.interrupt_file_bytes &&
        !ignored) {
      send_interrupt();
      interrupted_ = true;
    }
  }

  // The wait of this round: `wanted`, shortened to the time left; the child
  // is killed once none is left.
  int poll_timeout(int wanted) {
    if (options_.timeout_seconds <= 0 || killed_) return wanted;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) {
      ::kill(pid_, SIGKILL);
      killed_ = true;
      return wanted;
    }
    return wanted < 0 || left.count() < wanted ? static_cast<int>(left.count()) : wanted;
  }

  void send_interrupt() {
    interrupt_sent_ = Clock::now();
    ::kill(pid_, options_.interrupt);
  }

  void write_input() {
    if (written_ == input_.size()) return;
    const ssize_t n = ::write(in_fd_, input_.data() + written_, input_.size() - written_);
    if (n > 0) written_ += static_cast<std::size_t>(n);
    if (n < 0 || (written_ == input_.size() && (!input_stays_open_ || (pauses_ && paused_)))) {
      ::close(in_fd_);
      in_fd_ = -1;
    }
  }

  void read_output(int fd) {
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    std::string& sink = fd == out_fd_ ? run_.out : run_.err;
    if (n > 0) {
      sink.append(buf, static_cast<std::size_t>(n));
      on_output();
    } else {
      ::close(fd);
      (fd == out_fd_ ? out_fd_ : err_fd_) = -1;
    }
  }

  // What waits for standard output to show a text.
  void on_output() {
    if (options_.interrupt != 0 && !interrupted_ && options_.interrupt_when_file.empty() &&
        run_.out.find(options_.interrupt_when) != std::string::npos) {
      send_interrupt();
      interrupted_ = true;
    }
    if (pauses_ && !paused_ && run_.out.find(options_.pause_at) != std::string::npos) {
      paused_ = true;
      if (options_.during_pause) options_.during_pause();
      input_ += options_.input_after_pause;
    }
    if (in_fd_ >= 0 && !options_.close_input_when.empty() &&
        run_.out.find(options_.close_input_when) != std::string::npos) {
      ::close(in_fd_);
      in_fd_ = -1;
    }
    if (out_fd_ >= 0 && !options_.close_output_when.empty() &&
        run_.out.find(options_.close_output_when) != std::string::npos) {
      ::close(out_fd_);
      out_fd_ = -1;
    }
  }

  const pid_t pid_;
  const std::filesystem::path& folder_;
  std::string input_;
  const RunOptions& options_;
  const bool pauses_;
  const bool input_stays_open_;
  int in_fd_, out_fd_, err_fd_;
  const Clock::time_point deadline_;
  std::size_t written_ = 0;
  bool paused_ = false;
  bool interrupted_ = false;
  bool killed_ = false;
  Clock::time_point interrupt_sent_;
  ProgramRun run_;
};

}  // namespace

ProgramRun run_program(const std::filesystem::path& folder, const std::string& first_input,
                       const RunOptions& options) {
  const bool unprivileged = options.unprivileged && ::geteuid() == 0;
  const std::string exe = !options.program.empty() ? options.program.string()
                          : unprivileged           ? program_for_everyone().string()
                                                   : program_path().string();
  // A program that ends before reading all its input must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  const ChildStreams streams = make_streams(options);
  const pid_t pid = ::fork();
  if (pid == 0) start_child(streams, exe, folder, unprivileged, options);
  ::close(streams.in[0]);
  ::close(streams.out[1]);
  ::close(streams.err[1]);
  return ChildExchange(pid, streams, folder, first_input, options).run();
}

}  // namespace quilmeran::testing
