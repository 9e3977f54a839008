// The benchmark suite: the whole program, end to end, on each input size,
// beside the floors of the same machine measured in the same run.
//
// Usage: bench_suite PROGRAM DATA_FOLDER EXAMPLES_FOLDER [--runs N] [--grid-only] [SIZE ...]
//
// DATA_FOLDER holds what bench_generate wrote. Each size is run N times
// (default 5), interleaved with its floors, and the medians are printed:
//
// - grid load: from the moment the grid-file prompt is on standard output
//   to the moment the point-file prompt is (the program writes it right
//   after the grid is loaded and unit 12 closed); the answers are all on
//   standard input from the start, as a script gives them. Samples come from
//   the full runs and from runs with an empty point file.
//   Floor: read() of the grid file in 1 MB blocks from the page cache.
// - point loop: from the output-file prompt to the statistics title, less
//   the read-back below. Floor: as many write() requests of 69 bytes (one
//   result record with its CR LF) to a new file.
// - read-back: report_statistics of the same library on the result file of
//   the run, timed in this process (standard output and error to
//   /dev/null). Floor: read() of the result file in 1 MB blocks.
// - total: from fork to the end of the program, beside the sum of the three
//   floors; peak resident memory from wait4, for the full run and for the
//   run with an empty point file (what the point loop adds).
// - tiny: the README's example, total time only.
//
// With --grid-only only the runs with an empty point file are made: the
// grid load, its floor and the peak memory.
//
// Before each figure is taken, everything written so far is written back
// to the disk (sync), so that no figure pays for another's write-back.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/point_loop.hpp"
#include "app/statistics.hpp"
#include "app/unit_numbers.hpp"
#include "bench_sizes.hpp"
#include "io/unit.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quilmeran::bench::Size;

constexpr std::size_t RECORD_BYTES = 69;  // 67 characters and CR LF
constexpr std::size_t READ_BLOCK = std::size_t{1} << 20;
constexpr double MIB = 1024.0 * 1024.0;
// The memory target: the grid's values plus this much.
constexpr double MEMORY_ALLOWANCE_MIB = 64.0;
constexpr int TINY_RUNS = 21;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_suite: %s\n", what.c_str());
  std::exit(1);
}

// What one run of the program showed.
struct Run {
  double grid_prompt = 0;    // seconds from fork, -1 when never seen
  double point_prompt = 0;
  double output_prompt = 0;
  double title = 0;
  double end = 0;
  double rss_mib = 0;
  int exit_status = -1;
  std::string out;
  std::string err;
};

// The console texts whose arrival times split a run into its phases.
constexpr std::string_view MARKERS[] = {
    " Give name of grid-file ==> ", " Give name of point-file ==> ",
    " Give name of output-file ==> ", " Statistics of geoid differences"};

// Writes back what earlier runs left to write, so that no figure pays for
// the write-back of another.
void settle() { ::sync(); }

Run run_program(const std::string& program, const std::string& answers) {
  settle();
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) die("pipe");
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The answers are far below a pipe's capacity.
  if (::write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
    die("writing the answers");
  ::close(in[1]);

  Run run;
  double* const times[] = {&run.grid_prompt, &run.point_prompt, &run.output_prompt, &run.title};
  for (double* t : times) *t = -1;
  std::size_t next_marker = 0;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_pipes = 2;
  char buffer[65536];
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_pipes;
        continue;
      }
      std::string& text = k == 0 ? run.out : run.err;
      text.append(buffer, static_cast<std::size_t>(got));
      if (k != 0) continue;
      const auto now = Clock::now();
      while (next_marker < std::size(MARKERS) &&
             run.out.find(MARKERS[next_marker]) != std::string::npos)
        *times[next_marker++] = seconds(start, now);
    }
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) die("wait4");
  run.end = seconds(start, Clock::now());
  run.rss_mib = static_cast<double>(usage.ru_maxrss) * 1024.0 / MIB;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string answers(const fs::path& grid, const fs::path& points, const fs::path& result) {
  return fs::absolute(grid).string() + "\n" + fs::absolute(points).string() + "\n" +
         fs::absolute(result).string() + "\n";
}

void check(const Run& run, const std::string& what) {
  if (run.exit_status != 0 || run.title < 0)
    die(what + ": exit status " + std::to_string(run.exit_status) + "\n" + run.out + run.err);
}

// Reads a file in large blocks; returns the seconds it took.
double read_floor(const fs::path& path) {
  static const std::unique_ptr<char[]> buffer(new char[READ_BLOCK]);
  settle();
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) die("cannot open " + path.string());
  volatile char last = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), READ_BLOCK);
    if (got <= 0) break;
    last = buffer[static_cast<std::size_t>(got) - 1];
  }
  ::close(fd);
  (void)last;
  return seconds(start, Clock::now());
}

// Writes n records of 69 bytes, one write request each, to a new file.
double write_floor(const fs::path& path, std::int64_t n) {
  std::string record(RECORD_BYTES - 2, '7');
  record += "\r\n";
  fs::remove(path);
  settle();
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create " + path.string());
  for (std::int64_t i = 0; i < n; ++i)
    if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
      die("write refused");
  ::close(fd);
  const double elapsed = seconds(start, Clock::now());
  fs::remove(path);
  return elapsed;
}

// The program's own read-back of n records, timed in this process.
double read_back(const fs::path& result, std::int64_t n) {
  quilmeran::UnitTable units;
  std::fflush(stdout);
  settle();
  const int saved_out = ::dup(STDOUT_FILENO);
  const int saved_err = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  const auto start = Clock::now();
  quilmeran::Unit& file =
      units.open(quilmeran::RESULT_UNIT, result.string(), quilmeran::OpenStatus::Old);
  quilmeran::report_statistics(file, &units.console_output(), static_cast<std::int32_t>(n),
                               quilmeran::MissingLookalikes{});
  file.close();
  const double elapsed = seconds(start, Clock::now());
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  for (int fd : {null, saved_out, saved_err}) ::close(fd);
  return elapsed;
}

struct Figures {
  const Size* size;
  bool grid_only = false;  // no runs with points
  double grid_mb = 0;
  double load = 0, load_floor = 0;
  double loop = 0, write_floor = 0;
  double readback = 0, readback_floor = 0;
  double total = 0;
  double rss = 0, rss_load_only = 0, rss_bound = 0;
};

Figures measure(const std::string& program, const fs::path& data, const Size& size, int runs,
                bool grid_only) {
  std::ifstream info(data / (std::string(size.name) + ".info"));
  std::int64_t rows = 0, cols = 0, points = 0;
  if (!(info >> rows >> cols >> points) || rows != size.rows || points != size.points)
    die("no inputs of size " + std::string(size.name) + " in " + data.string() +
        " (run bench_generate)");
  const fs::path grid = data / quilmeran::bench::grid_file(size);
  const fs::path point_file = data / quilmeran::bench::points_file(size);
  const fs::path result = data / ("result-" + std::string(size.name) + ".txt");
  const fs::path floor_file = data / "floor-writes.txt";

  Figures f;
  f.size = &size;
  f.grid_only = grid_only;
  f.grid_mb = static_cast<double>(fs::file_size(grid)) / 1e6;
  f.rss_bound = 8.0 * static_cast<double>(rows * cols) / MIB + MEMORY_ALLOWANCE_MIB;
  std::vector<double> load, load_floor, loop, write_floors, readback, readback_floor, total,
      rss, rss_load_only;
  read_floor(grid);  // into the page cache
  read_floor(point_file);
  for (int r = 0; r < runs; ++r) {
    load_floor.push_back(read_floor(grid));
    if (!grid_only) {
      fs::remove(result);
      const Run full = run_program(program, answers(grid, point_file, result));
      check(full, std::string(size.name) + " run");
      if (fs::file_size(result) != static_cast<std::uintmax_t>(points) * RECORD_BYTES)
        die("the result file of the " + std::string(size.name) + " run has the wrong size");
      load.push_back(full.point_prompt - full.grid_prompt);
      total.push_back(full.end);
      rss.push_back(full.rss_mib);

      write_floors.push_back(write_floor(floor_file, points));
      readback_floor.push_back(read_floor(result));
      const double back = read_back(result, points);
      readback.push_back(back);
      loop.push_back(full.title - full.output_prompt - back);
    }

    const fs::path scratch = data / "result-empty.txt";
    const Run load_only = run_program(program, answers(grid, data / "empty.txt", scratch));
    check(load_only, std::string(size.name) + " load-only run");
    load.push_back(load_only.point_prompt - load_only.grid_prompt);
    rss_load_only.push_back(load_only.rss_mib);
    fs::remove(scratch);
  }
  fs::remove(result);
  f.load = median(load);
  f.load_floor = median(load_floor);
  f.loop = median(loop);
  f.write_floor = median(write_floors);
  f.readback = median(readback);
  f.readback_floor = median(readback_floor);
  f.total = median(total);
  f.rss = median(rss);
  f.rss_load_only = median(rss_load_only);
  return f;
}

int core_count() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

void print(const Figures& f) {
  const Size& s = *f.size;
  const double floors = f.load_floor + f.write_floor + f.readback_floor;
  std::printf("\n%s: %d x %d nodes, grid %.1f MB, %lld points\n", s.name, s.rows, s.cols,
              f.grid_mb, static_cast<long long>(s.points));
  std::printf("  %-22s %10s %10s %7s\n", "", "median s", "floor s", "ratio");
  std::printf("  %-22s %10.4f %10.4f %7.2f   %.0f MB/s (floor %.0f MB/s)\n", "grid load", f.load,
              f.load_floor, f.load / f.load_floor, f.grid_mb / f.load, f.grid_mb / f.load_floor);
  if (f.grid_only) {
    std::printf("  peak RSS %.1f MiB (bound %.1f MiB: values + 64)\n", f.rss_load_only,
                f.rss_bound);
    return;
  }
  std::printf("  %-22s %10.4f %10.4f %7.2f   %.0f points/s\n", "point loop", f.loop,
              f.write_floor, f.loop / f.write_floor, static_cast<double>(s.points) / f.loop);
  std::printf("  %-22s %10.4f %10.4f %7.2f\n", "statistics read-back", f.readback,
              f.readback_floor, f.readback / f.readback_floor);
  std::printf("  %-22s %10.4f %10.4f %7.2f\n", "total", f.total, floors, f.total / floors);
  std::printf("  peak RSS %.1f MiB (bound %.1f MiB: values + 64); with no points %.1f MiB\n",
              f.rss, f.rss_bound, f.rss_load_only);
}

void print_markdown(const std::vector<Figures>& all, double tiny, int runs) {
  std::printf("\nMarkdown (%d cores, medians of %d runs; ratio = figure / floor):\n\n",
              core_count(), runs);
  std::printf(
      "| size | grid MB | load s | load MB/s | ratio | points/s | loop ratio | read-back s | "
      "ratio | total s | ratio | peak RSS MiB (bound) | RSS, no points |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Figures& f : all) {
    const double floors = f.load_floor + f.write_floor + f.readback_floor;
    std::printf(
        "| %s | %.1f | %.4f | %.0f (floor %.0f) | %.1f | %.0f | %.2f | %.4f | %.1f | %.3f | %.2f "
        "| %.1f (%.1f) | %.1f |\n",
        f.size->name, f.grid_mb, f.load, f.grid_mb / f.load, f.grid_mb / f.load_floor,
        f.load / f.load_floor, static_cast<double>(f.size->points) / f.loop,
        f.loop / f.write_floor, f.readback, f.readback / f.readback_floor, f.total,
        f.total / floors, f.rss, f.rss_bound, f.rss_load_only);
  }
  std::printf("\nThe README's example (tiny): %.1f ms a run.\n", tiny * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_suite PROGRAM DATA_FOLDER EXAMPLES_FOLDER [--runs N] [--grid-only] "
                 "[SIZE ...]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path data = argv[2];
  const fs::path examples = argv[3];
  int runs = 5;
  bool grid_only = false;
  std::vector<const Size*> sizes;
  for (int a = 4; a < argc; ++a) {
    if (std::string_view(argv[a]) == "--grid-only") {
      grid_only = true;
      continue;
    }
    if (std::string_view(argv[a]) == "--runs" && a + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++a]));
      continue;
    }
    const Size* size = quilmeran::bench::find_size(argv[a]);
    if (size == nullptr) die(std::string("no size '") + argv[a] + "'");
    sizes.push_back(size);
  }
  if (sizes.empty())
    for (const Size& size : quilmeran::bench::SIZES) sizes.push_back(&size);

  std::printf("quilmeran benchmark suite: %d cores, %d runs of each size, medians\n", core_count(),
              runs);
  std::vector<double> tiny;
  const fs::path tiny_result = data / "result-tiny.txt";
  for (int r = 0; r < TINY_RUNS; ++r) {
    const Run run = run_program(
        program, answers(examples / "grid.txt", examples / "points.txt", tiny_result));
    check(run, "example run");
    tiny.push_back(run.end);
  }
  fs::remove(tiny_result);
  std::printf("tiny (the README's example): %.2f ms a run\n", median(tiny) * 1e3);
  std::fflush(stdout);

  std::vector<Figures> all;
  for (const Size* size : sizes) {
    all.push_back(measure(program, data, *size, runs, grid_only));
    print(all.back());
    std::fflush(stdout);
  }
  if (!grid_only) print_markdown(all, median(tiny), runs);
  return 0;
}
