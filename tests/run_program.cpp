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

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quilmeran-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name, const std::string& content) const {
  std::filesystem::path file = path_ / name;
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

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
  [[maybe_unused]] ssize_t ignored = ::write(2, text.data(), text.size());
  ::_exit(127);
}

bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
}

// The program where user nobody may run it: the build folder may lie in a
// folder that only its owner may enter (a clone in root's home or in a folder
// made by mktemp -d), so a copy in a folder that everyone may enter.
const std::filesystem::path& program_for_everyone() {
  static TempFolder folder;
  static const std::filesystem::path copy = [] {
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    const fs::path file = folder.path() / program_path().filename();
    fs::copy_file(program_path(), file, fs::copy_options::overwrite_existing);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return file;
  }();
  return copy;
}

}  // namespace

std::string cannot_run_unprivileged(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return "";
  const std::filesystem::path& exe = program_for_everyone();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!become_nobody()) ::_exit(1);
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

ProgramRun run_program(const std::filesystem::path& folder, const std::string& first_input,
                       const RunOptions& options) {
  const bool unprivileged = options.unprivileged && ::geteuid() == 0;
  const std::string exe = !options.program.empty() ? options.program.string()
                          : unprivileged           ? program_for_everyone().string()
                                                   : program_path().string();
  std::string input = first_input;
  bool paused = false;
  // A program that ends before reading all its input must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec: a program started at the same time from another thread
  // must not inherit these ends, or this run never sees the end of its output.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (options.error_on_terminal) {
    // The master end is read as the pipe's would be; raw, so that the
    // terminal adds no carriage return and echoes nothing.
    if (::openpty(&err_pipe[0], &err_pipe[1], nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    termios raw{};
    ::tcgetattr(err_pipe[1], &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(err_pipe[1], TCSANOW, &raw);
    for (int fd : err_pipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      ::close(fd);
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
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ProgramRun run;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  bool interrupted = false;
  const bool pauses = !options.pause_at.empty();
  const bool input_stays_open =
      options.interrupt != 0 || !options.close_input_when.empty() || pauses;
  using Clock = std::chrono::steady_clock;
  Clock::time_point interrupt_sent;
  const auto send_interrupt = [&] {
    interrupt_sent = Clock::now();
    ::kill(pid, options.interrupt);
  };
  if (options.input_closed || (input.empty() && !input_stays_open)) {
    ::close(in_fd);
    in_fd = -1;
  } else {
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  if (options.output_closed) {
    ::close(out_fd);
    out_fd = -1;
  }
  if (options.error_closed) {
    ::close(err_fd);
    err_fd = -1;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool killed = false;
  // What waits for standard output to show a text.
  auto on_output = [&] {
    if (options.interrupt != 0 && !interrupted && options.interrupt_when_file.empty() &&
        run.out.find(options.interrupt_when) != std::string::npos) {
      send_interrupt();
      interrupted = true;
    }
    if (pauses && !paused && run.out.find(options.pause_at) != std::string::npos) {
      paused = true;
      if (options.during_pause) options.during_pause();
      input += options.input_after_pause;
    }
    if (in_fd >= 0 && !options.close_input_when.empty() &&
        run.out.find(options.close_input_when) != std::string::npos) {
      ::close(in_fd);
      in_fd = -1;
    }
    if (out_fd >= 0 && !options.close_output_when.empty() &&
        run.out.find(options.close_output_when) != std::string::npos) {
      ::close(out_fd);
      out_fd = -1;
    }
  };
  while (out_fd >= 0 || err_fd >= 0) {
    const bool watch_file = options.interrupt != 0 && !interrupted && !options.interrupt_when_file.empty();
    if (watch_file) {
      std::error_code ignored;
      if (std::filesystem::file_size(folder / options.interrupt_when_file, ignored) >=
              options.interrupt_file_bytes &&
          !ignored) {
        send_interrupt();
        interrupted = true;
      }
    }
    int timeout_ms = watch_file ? 1 : -1;
    if (options.timeout_seconds > 0 && !killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        ::kill(pid, SIGKILL);
        killed = true;
      } else if (timeout_ms < 0 || left.count() < timeout_ms) {
        timeout_ms = static_cast<int>(left.count());
      }
    }
    pollfd fds[3];
    int count = 0;
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0 && written < input.size()) fds[count++] = {in_fd, POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(count), timeout_ms) < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      // A descriptor that on_output closed in this round.
      if (fds[i].fd != in_fd && fds[i].fd != out_fd && fds[i].fd != err_fd) continue;
      if (fds[i].fd == in_fd) {
        if (written == input.size()) continue;
        ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 || (written == input.size() && (!input_stays_open || (pauses && paused)))) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out_fd ? run.out : run.err;
      if (n > 0) {
        sink.append(buf, static_cast<std::size_t>(n));
        on_output();
      } else {
        ::close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (interrupted)
    run.interrupt_to_end_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - interrupt_sent).count();
  run.max_rss_kb = usage.ru_maxrss;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace quilmeran::testing
