// Faults and hostile input, end to end through the real executable: a full
// disk, a size limit, unreadable point files, too little memory, parallel
// runs, console interrupts at any moment and without a thread for them,
// standard input and output closed or broken, FIFOs and folders as files,
// grid headers that promise more than any machine holds, huge lines, long
// strings, NUL bytes and noise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console_text.hpp"
#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

// A result record: 67 characters and CR LF.
constexpr std::size_t RECORD_BYTES = 69;

constexpr std::size_t HUGE_LINE = 200u << 20;

// The record of a point at 50.3, 10.2, height 100 and observed value 31.0 in
// the small grid, without its six columns of identifier.
const std::string RECORD_TAIL = "  50.30000000  10.20000000  100.00000   0.352  31.000  30.648\r\n";

std::string record_of(int id) {
  char text[8];
  std::snprintf(text, sizeof text, "%6d", id);
  return text + RECORD_TAIL;
}

std::string point_of(int id) { return std::to_string(id) + " 50.3 10.2 100.0 31.0\n"; }

// The first line of standard error that reports a failure, line end included.
std::string report_line(const std::string& err) {
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(at, end - at);
    if (line.starts_with("quilmeran: severe (") || line.starts_with("quilmeran: error ("))
      return line;
    at = end;
  }
  return "";
}

// True when the text is whole result records and nothing else.
bool whole_records(const std::string& text) {
  if (text.size() % RECORD_BYTES != 0) return false;
  for (std::size_t at = 0; at < text.size(); at += RECORD_BYTES) {
    const std::string record = text.substr(at, RECORD_BYTES);
    if (record.substr(67) != "\r\n" ||
        record.substr(0, 67).find_first_of("\r\n") != std::string::npos)
      return false;
  }
  return true;
}

const std::string ACKNOWLEDGEMENT_PROMPT = " Error opening file, press any key to exit \r\n";

// --- Console interrupts in the middle of the point loop -------------------

class InterruptedRun : public ::testing::Test {
 protected:
  // Far more points than are written before the interrupt arrives.
  static constexpr int POINTS = 2'000'000;

  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    folder_->write("grid.txt", SMALL_GRID);
    std::string points;
    points.reserve(static_cast<std::size_t>(POINTS) * 30);
    for (int i = 1; i <= POINTS; ++i) points += point_of(i % 1'000'000);
    folder_->write("pts.txt", points);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static TempFolder* folder_;
};

TempFolder* InterruptedRun::folder_ = nullptr;

// The report line, every record written before it whole in the file, and
// the exit status of the signal. A process that ends in the middle of a
// write request can leave part of a record behind; the interrupt waits for
// the record under way.
TEST_F(InterruptedRun, EndsBetweenTwoRecords) {
  struct Case {
    int signal;
    const char* event;
  } cases[] = {{SIGINT, "control-C"}, {SIGQUIT, "control-BREAK"}, {SIGHUP, "window-CLOSE"}};
  for (const Case& c : cases) {
    const std::string result = std::string("out-") + c.event + ".txt";
    RunOptions options;
    options.interrupt = c.signal;
    options.interrupt_when_file = result;
    options.interrupt_file_bytes = 1000 * RECORD_BYTES;
    options.timeout_seconds = 120;
    const ProgramRun run =
        run_program(folder_->path(), "grid.txt\npts.txt\n" + result + "\n", options);
    EXPECT_EQ(run.exit_status, 128 + c.signal) << c.event;
    EXPECT_EQ(run.err, std::string("quilmeran: error (200): program aborting due to ") + c.event +
                           " event\n");
    EXPECT_EQ(run.out, BANNER + GRID_PROMPT + POINT_PROMPT + RESULT_PROMPT) << c.event;
    const std::string records = folder_->read(result);
    ASSERT_EQ(records.size() % RECORD_BYTES, 0u) << c.event << ": a record cut short";
    const std::size_t count = records.size() / RECORD_BYTES;
    EXPECT_GE(count, 1000u) << c.event;
    EXPECT_LT(count, static_cast<std::size_t>(POINTS))
        << c.event << ": the run was not interrupted";
    for (std::size_t i = 0; i < count; ++i) {
      if (records.compare(i * RECORD_BYTES, RECORD_BYTES,
                          record_of(static_cast<int>((i + 1) % 1'000'000))) != 0) {
        ADD_FAILURE() << c.event << ": record " << i + 1 << " is "
                      << records.substr(i * RECORD_BYTES, RECORD_BYTES);
        break;
      }
    }
  }
}

// --- The system around the run: disk, limits, memory, other runs ---------

// The first line of standard error, line end included.
std::string first_error_line(const std::string& err) {
  return err.substr(0, err.find('\n') + 1);
}

// Standard error without the address sanitizer's warnings of allocations
// refused under its own limit, which the memory row sets.
std::string without_allocation_warnings(const std::string& err) {
  std::string kept;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(at, end - at);
    if (!(line.starts_with("==") &&
          line.find("WARNING: AddressSanitizer failed to allocate") != std::string::npos))
      kept += line;
    at = end;
  }
  return kept;
}

// One run of a row, as its set-up makes it.
struct FaultRun {
  std::string answers = "grid.txt\npts.txt\nout.txt\n";
  std::string result = "out.txt";  // in the folder
  RunOptions options;
  // Where the records of a clean run of the same files stand.
  const std::string* clean = nullptr;
  // Runs the program; by default once, as set up.
  std::function<ProgramRun(const TempFolder&, FaultRun&)> run;
};

struct FaultRow {
  const char* name;
  int repeats;
  // Makes the files and the run; returns why the row cannot run here, or "".
  std::function<std::string(const TempFolder&, FaultRun&, std::mt19937&)> set_up;
  int exit_status;
  std::function<std::string(const TempFolder&)> first_error_line;
};

class FaultTable : public ::testing::Test {
 protected:
  static constexpr int POINTS = 200'000;

  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    // The unprivileged rows run in it too.
    ::chmod(folder_->path().c_str(), 0777);
    folder_->write("grid.txt", SMALL_GRID);
    std::string points;
    clean_ = new std::string;
    for (int i = 1; i <= POINTS; ++i) {
      points += point_of(i % 1'000'000);
      *clean_ += record_of(i % 1'000'000);
    }
    folder_->write("pts.txt", points);
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete clean_;
  }

  static TempFolder* folder_;
  static std::string* clean_;
};

TempFolder* FaultTable::folder_ = nullptr;
std::string* FaultTable::clean_ = nullptr;

// A grid of 1000 x 1000 nodes, 7 MB of text: its load takes long enough that
// two runs started together hold it at the same time.
std::string big_grid() {
  constexpr int NODES = 1000;
  std::string grid = "0 9.99 0 9.99 0.01 0.01\n";
  grid.reserve(NODES * NODES * 7 + 100);
  char value[16];
  for (int i = 0; i < NODES; ++i) {
    for (int j = 0; j < NODES; ++j) {
      std::snprintf(value, sizeof value, "%.3f ", 30.0 + ((i * 7 + j * 13) % 1000) / 1000.0);
      grid += value;
    }
    grid += '\n';
  }
  return grid;
}

// Each row: a fault of the system around the run, the exit status and the
// first line of standard error it gives, and a result file that holds whole
// records, those of a clean run up to where the fault struck.
TEST_F(FaultTable, EveryFaultIsReportedAndLeavesWholeRecords) {
  const TempFolder& dir = *folder_;
  // An interrupt while the point loop writes, once the result file holds a
  // number of bytes drawn at random: the stop falls anywhere in a record.
  const auto interrupt_at_random = [](FaultRun& r, std::mt19937& rng) {
    r.options.interrupt = SIGINT;
    r.options.interrupt_when_file = r.result;
    r.options.interrupt_file_bytes = 1 + rng() % (300 * RECORD_BYTES);
  };
  const std::string interrupt_line = "quilmeran: error (200): program aborting due to control-C event\n";
  const FaultRow rows[] = {
      {"full disk (a 200 KB tmpfs)", 1,
       [&](const TempFolder& d, FaultRun& r, std::mt19937&) -> std::string {
         std::filesystem::create_directories(d.path() / "small");
         if (::mount("tmpfs", (d.path() / "small").c_str(), "tmpfs", 0, "size=200k") != 0)
           return std::string("mounting a tmpfs is not allowed here: ") + std::strerror(errno);
         r.answers = "grid.txt\npts.txt\nsmall/out.txt\n";
         r.result = "small/out.txt";
         return "";
       },
       38, [](const TempFolder&) { return std::string("quilmeran: No space left on device\n"); }},
      {"file size limit (RLIMIT_FSIZE of 100,000 bytes)", 1,
       [](const TempFolder&, FaultRun& r, std::mt19937&) {
         r.options.limits = {{RLIMIT_FSIZE, 100'000}};
         return std::string();
       },
       38, [](const TempFolder&) { return std::string("quilmeran: File too large\n"); }},
      {"a point file that cannot be read (/proc/self/mem)", 1,
       [](const TempFolder&, FaultRun& r, std::mt19937&) {
         r.answers = "grid.txt\n/proc/self/mem\nout.txt\n";
         return std::string();
       },
       39, [](const TempFolder&) { return std::string("quilmeran: Input/output error\n"); }},
      {"a 200 MB run of blanks under a memory limit", 1,
       [](const TempFolder& d, FaultRun& r, std::mt19937&) {
         std::string points = point_of(1);
         points.append(HUGE_LINE, ' ');
         points += "\n" + point_of(2);
         d.write("blanks.txt", points);
         r.answers = "grid.txt\nblanks.txt\nout.txt\n";
         // The address sanitizer cannot start under an address space limit;
         // it has a limit of its own on one allocation.
         if (ADDRESS_SANITIZER)
           r.options.environment = {"ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=100"};
         else
           r.options.limits = {{RLIMIT_AS, rlim_t{160} << 20}};
         return std::string();
       },
       22,
       [](const TempFolder& d) {
         return "quilmeran: severe (22): input record too long, unit 21, file " +
                (d.path() / "blanks.txt").string() + "\n";
       }},
      {"two runs on one grid and one point file at once", 3,
       [](const TempFolder& d, FaultRun& r, std::mt19937&) {
         if (!d.exists("big-grid.txt")) {
           d.write("big-grid.txt", big_grid());
           std::string points;
           for (int i = 1; i <= 1000; ++i) points += std::to_string(i) + " 5.3 5.2 100.0 31.0\n";
           d.write("big-pts.txt", points);
         }
         // Started together, the first waits at its last prompt, holding the
         // point file, until the second has ended.
         r.answers = "big-grid.txt\nbig-pts.txt\n";
         r.result = "first.txt";
         r.run = [](const TempFolder& f, FaultRun& self) {
           static std::string clean, clean_out;
           if (clean.empty()) {
             clean_out = run_program(f.path(), "big-grid.txt\nbig-pts.txt\nclean.txt\n").out;
             clean = f.read("clean.txt");
           }
           self.clean = &clean;
           ProgramRun second;
           std::thread other(
               [&] { second = run_program(f.path(), "big-grid.txt\nbig-pts.txt\nsecond.txt\n"); });
           self.options.pause_at = RESULT_PROMPT;
           self.options.during_pause = [&] { other.join(); };
           self.options.input_after_pause = "first.txt\n";
           ProgramRun first = run_program(f.path(), self.answers, self.options);
           if (other.joinable()) other.join();
           EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
           EXPECT_EQ(second.err, "");
           EXPECT_TRUE(f.read("second.txt") == clean) << "the second run";
           EXPECT_EQ(second.out, clean_out) << "the second run";
           EXPECT_EQ(first.out, clean_out) << "the first run";
           EXPECT_TRUE(f.read("first.txt") == clean) << "the first run";
           return first;
         };
         return std::string();
       },
       0, [](const TempFolder&) { return std::string(); }},
      {"an interrupt at a random moment", 30,
       [&](const TempFolder&, FaultRun& r, std::mt19937& rng) {
         interrupt_at_random(r, rng);
         return std::string();
       },
       128 + SIGINT, [&](const TempFolder&) { return interrupt_line; }},
      {"an interrupt with no thread to take it (RLIMIT_NPROC of 1)", 10,
       [&](const TempFolder&, FaultRun& r, std::mt19937& rng) {
         r.options.unprivileged = true;
         r.options.limits = {{RLIMIT_NPROC, 1}};
         r.answers = "grid.txt\npts.txt\nnobody-out.txt\n";
         r.result = "nobody-out.txt";
         interrupt_at_random(r, rng);
         return std::string();
       },
       128 + SIGINT, [&](const TempFolder&) { return interrupt_line; }},
  };
  std::mt19937 rng(20250612);
  for (const FaultRow& row : rows) {
    for (int k = 0; k < row.repeats; ++k) {
      FaultRun r;
      r.clean = clean_;
      r.options.timeout_seconds = 120;
      if (const std::string skip = row.set_up(dir, r, rng); !skip.empty()) {
        std::printf("[  SKIPPED ] %s: %s\n", row.name, skip.c_str());
        break;
      }
      std::filesystem::remove(dir.path() / r.result);
      const ProgramRun run = r.run ? r.run(dir, r) : run_program(dir.path(), r.answers, r.options);
      const std::string err = without_allocation_warnings(run.err);
      EXPECT_EQ(run.exit_status, row.exit_status) << row.name << "\n" << err;
      EXPECT_EQ(first_error_line(err), row.first_error_line(dir)) << row.name;
      EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << row.name << err;
      const std::string records = dir.read(r.result);
      EXPECT_TRUE(whole_records(records)) << row.name << ": " << records.size() << " bytes";
      EXPECT_EQ(r.clean->compare(0, records.size(), records), 0)
          << row.name << ": not the records of a clean run";
      if (r.options.interrupt != 0) {
        EXPECT_LT(run.interrupt_to_end_ms, 100.0) << row.name << ": the stop took too long";
        EXPECT_LT(records.size(), r.clean->size()) << row.name << ": the run was not interrupted";
      }
      if (r.result == "small/out.txt") ::umount2((dir.path() / "small").c_str(), MNT_DETACH);
    }
  }
}

// One run's result file, locked for that run alone, is no point file for
// another: the open is refused as a sharing conflict (30).
TEST(ParallelRuns, AResultFileBeingWrittenIsNoPointFile) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  dir.write("out.txt", record_of(1));
  // The lock that the run writing out.txt holds.
  const int writer = ::open((dir.path() / "out.txt").c_str(), O_RDWR);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  const ProgramRun run = run_program(dir.path(), "grid.txt\nout.txt\ny\n");
  ::close(writer);
  EXPECT_EQ(run.exit_status, 30);
  EXPECT_TRUE(run.out.ends_with(POINT_PROMPT + ACKNOWLEDGEMENT_PROMPT)) << run.out;
}

// --- Standard input, output and error -------------------------------------

// Standard input that ends while the program waits at each prompt and at the
// acknowledgement, and standard input closed from the start.
TEST(ConsoleInput, ClosedAtEveryReadIsTheEndOfTheInput) {
  TempFolder dir;
  dir.write("pts.txt", point_of(1));
  const std::string report =
      "quilmeran: severe (24): end-of-file during read, unit -4, file CONIN$\n";
  struct Case {
    const char* answers;
    std::string waiting_at;
  } cases[] = {{"", GRID_PROMPT},
               {"nogrid\n", POINT_PROMPT},
               {"nogrid\npts.txt\n", RESULT_PROMPT},
               {"nogrid\nnopoints\n", ACKNOWLEDGEMENT_PROMPT}};
  for (const Case& c : cases) {
    RunOptions options;
    options.close_input_when = c.waiting_at;
    options.timeout_seconds = 60;
    const ProgramRun run = run_program(dir.path(), c.answers, options);
    EXPECT_EQ(run.exit_status, 24) << c.waiting_at;
    EXPECT_EQ(report_line(run.err), report) << c.waiting_at;
    EXPECT_TRUE(run.out.ends_with(c.waiting_at)) << run.out;
  }
  // Regression: a closed descriptor was read and gave "error during read"
  // (39, Bad file descriptor); it now holds /dev/null, so no file that the
  // program opens can take its number.
  RunOptions closed;
  closed.input_closed = true;
  const ProgramRun run = run_program(dir.path(), "", closed);
  EXPECT_EQ(run.exit_status, 24);
  EXPECT_EQ(run.err.substr(0, report.size()), report);
  EXPECT_FALSE(dir.exists("out.txt"));
}

// Console output that cannot be written is the fatal report for unit -1,
// never a silent death by SIGPIPE, wherever the output breaks.
TEST(ConsoleOutput, ClosedOrBrokenIsAWriteError) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  // Enough points that the statistics come well after the output broke.
  constexpr int POINTS = 100'000;
  std::string points, records;
  for (int i = 1; i <= POINTS; ++i) {
    points += point_of(i);
    records += record_of(i);
  }
  dir.write("pts.txt", points);
  const std::string input = "grid.txt\npts.txt\nout.txt\n";
  const std::string report = "quilmeran: severe (38): error during write, unit -1, file CONOUT$\n";

  RunOptions closed;
  closed.output_closed = true;
  closed.default_sigpipe = true;
  ProgramRun run = run_program(dir.path(), input, closed);
  EXPECT_EQ(run.exit_status, 38);
  EXPECT_EQ(before_traceback(run.err), "quilmeran: Bad file descriptor\n" + report);

  // The reader goes away during the dialogue, and after the point loop:
  // the records written before are in the result file.
  for (const std::string& when : {GRID_PROMPT, RESULT_PROMPT}) {
    RunOptions broken;
    broken.close_output_when = when;
    broken.default_sigpipe = true;
    run = run_program(dir.path(), input, broken);
    EXPECT_EQ(run.exit_status, 38) << when;
    EXPECT_EQ(before_traceback(run.err), "quilmeran: Broken pipe\n" + report)
        << when;
  }
  EXPECT_TRUE(dir.read("out.txt") == records);
}

// Regression: with standard error closed at start, the point file took its
// number, and the warning about an unreadable point was written into the
// point file. The closed descriptor now holds /dev/null.
TEST(ConsoleError, ClosedAtStartKeepsReportsOutOfTheFiles) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  const std::string points = point_of(1) + point_of(2) + "x 50.3 10.2 100.0 31.0\n";
  dir.write("pts.txt", points);
  RunOptions options;
  options.error_closed = true;
  ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n", options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(dir.read("pts.txt"), points);
  EXPECT_EQ(dir.read("grid.txt"), SMALL_GRID);
  EXPECT_EQ(dir.read("out.txt"), record_of(1) + record_of(2));
  // A fatal report, too, goes nowhere rather than into a file.
  dir.write("bad.txt", "x\n");
  run = run_program(dir.path(), "bad.txt\npts.txt\nout.txt\n", options);
  EXPECT_EQ(run.exit_status, 59);
  EXPECT_EQ(dir.read("bad.txt"), "x\n");
}

// --- FIFOs and folders ------------------------------------------------------

// Opens a FIFO from this side once the program has opened the other, giving
// up after a while so that a program that never opens it cannot hang the test.
int open_fifo(const std::filesystem::path& path, int flags) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, flags);
      return fd;
    }
    if (std::chrono::steady_clock::now() > give_up) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The point file is a FIFO: read to the end of its input, which comes when
// the writer closes it, in pieces as the writer sends them.
TEST(Fifo, AsThePointFileIsReadToItsEnd) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  ASSERT_EQ(::mkfifo((dir.path() / "points").c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open_fifo(dir.path() / "points", O_WRONLY);
    if (fd < 0) return;
    for (int i = 1; i <= 300; ++i) {
      const std::string line = point_of(i);
      // A point cut in two by the writer's pauses.
      const std::size_t half = line.size() / 2;
      if (::write(fd, line.data(), half) < 0 ||
          ::write(fd, line.data() + half, line.size() - half) < 0)
        break;
      if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
  });
  RunOptions options;
  options.timeout_seconds = 60;
  const ProgramRun run = run_program(dir.path(), "grid.txt\npoints\nout.txt\n", options);
  writer.join();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.ends_with("     300     0.352     0.352     0.352     0.000     0.352\r\n"))
      << run.out;
  std::string expected;
  for (int i = 1; i <= 300; ++i) expected += record_of(i);
  EXPECT_EQ(dir.read("out.txt"), expected);
}

// Regression: a FIFO named as the result file was opened for reading, which
// waits for a writer that never comes: the run hung before its first point.
// Opened for writing, it passes the records on; it cannot be rewound to read
// them back, as the console cannot.
TEST(Fifo, AsTheResultFileTakesTheRecordsAndCannotBeRewound) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  dir.write("pts.txt", point_of(1) + point_of(2));
  ASSERT_EQ(::mkfifo((dir.path() / "results").c_str(), 0600), 0);
  std::string received;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // Opened for reading, the FIFO waits for a writer.
    const int fd = ::open((dir.path() / "results").c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      received.append(buffer, n);
    if (fd >= 0) ::close(fd);
    done = true;
  });
  RunOptions options;
  options.timeout_seconds = 60;
  const ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nresults\n", options);
  // A program that never wrote leaves the reader waiting: a writer from here
  // lets it go.
  while (!done) {
    const int fd = ::open((dir.path() / "results").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_EQ(run.exit_status, 20);
  EXPECT_EQ(report_line(run.err), "quilmeran: severe (20): REWIND error, unit 22, file " +
                                      (dir.path() / "results").string() + "\n");
  EXPECT_EQ(received, record_of(1) + record_of(2)) << run.err;
}

// A folder named as each of the three files: access denied (9).
TEST(Folder, AsEachFileIsRefused) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  dir.write("pts.txt", point_of(1));
  std::filesystem::create_directory(dir.path() / "sub");

  ProgramRun run = run_program(dir.path(), "sub\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 9) << run.err;
  EXPECT_NE(run.out.find(" Error occured opening file sub" + std::string(47, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("out.txt").substr(59), "-999.990\r\n");

  run = run_program(dir.path(), "grid.txt\nsub\ny\n");
  EXPECT_EQ(run.exit_status, 9);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.ends_with(POINT_PROMPT + ACKNOWLEDGEMENT_PROMPT)) << run.out;

  const std::string sub = (dir.path() / "sub").string();
  for (const auto& [name, path] :
       {std::pair{"sub", sub}, {"sub/", sub}, {".", dir.path().string()}}) {
    run = run_program(dir.path(), std::string("grid.txt\npts.txt\n") + name + "\n");
    EXPECT_EQ(run.exit_status, 9) << name;
    EXPECT_EQ(
        report_line(run.err),
        "quilmeran: severe (9): permission to access file denied, unit 22, file " + path + "\n")
        << name;
  }
}

// --- Grid headers beyond any machine --------------------------------------

// Counts whose product needs terabytes, one whose product would wrap around
// to a small block in 32 bits, and none of them may be touched: error 41 at
// once, before the point file is asked for.
TEST(GridHeader, MoreNodesThanAnyMachineHoldsIsOutOfMemory) {
  TempFolder dir;
  for (const char* header : {"0 1e6 0 1e6 1 1\n1 2 3\n",
                             // 1048577 x 1048577 is 2097153 modulo 2^32.
                             "0 1048576 0 1048576 1 1\n1 2 3\n"}) {
    dir.write("grid.txt", header);
    RunOptions options;
    options.timeout_seconds = 60;
    const ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n", options);
    EXPECT_EQ(run.exit_status, 41) << header << run.err;
    EXPECT_EQ(report_line(run.err), "quilmeran: severe (41): insufficient virtual memory\n")
        << header;
    EXPECT_EQ(run.out, BANNER + GRID_PROMPT) << header;
    EXPECT_LT(run.max_rss_kb, 200 * 1024) << header;
  }
}

// A count that does not fit 32 bits is no count: that dimension has no
// entries, nothing is allocated, and every point is outside the grid.
TEST(GridHeader, CountBeyond32BitsHasNoEntries) {
  TempFolder dir;
  dir.write("pts.txt", point_of(1));
  for (const std::string header :
       {"0 5e9 10 11.5 1 0.5\n", "-2147483647 1 10 11.5 1 0.5\n", "50 51 0 4294967296 0.5 1\n"}) {
    // Rows without columns still take a line each.
    dir.write("grid.txt", header + "a\nb\nc\n");
    const ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
    EXPECT_EQ(run.exit_status, 0) << header << run.err;
    EXPECT_EQ(dir.read("out.txt").substr(59), "-999.990\r\n") << header;
  }
}

// A grid of one row of 50 million values in a file that holds three: the
// row's memory is handed out lazily and must not be touched before values
// fill it, so the run ends at the end of the file having used little.
// (Zeroing the whole row before reading it touched 400 MB.)
TEST(GridHeader, AWideRowIsNotTouchedBeforeItIsRead) {
  TempFolder dir;
  dir.write("grid.txt", "0 0 0 49999999 1 1\n1 2 3\n");
  const ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 24) << run.err;
  EXPECT_EQ(report_line(run.err),
            "quilmeran: severe (24): end-of-file during read, unit 12, file " +
                (dir.path() / "grid.txt").string() + "\n");
  EXPECT_LT(run.max_rss_kb, 150 * 1024);
}

// --- Huge lines and long strings ----------------------------------------

// One line of 200 MB without a line end. In the point file: its first five
// values are a point and the rest of the line is never looked at. In the
// grid file: a row of 33 million values, all read. The record buffer grows
// to hold the line, so memory stays within a few times its length.
TEST(HugeLine, PointFileWithOneLineOf200MB) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  std::string line = "1 50.3 10.2 100.0 31.0";
  line.resize(HUGE_LINE, ' ');
  line.back() = '7';
  dir.write("pts.txt", line);
  line.clear();
  line.shrink_to_fit();
  RunOptions options;
  options.timeout_seconds = 120;
  const ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n", options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The 7 at the end of the line is a value the point leaves unread.
  EXPECT_EQ(run.err,
            surplus_warning(1, 1));
  EXPECT_EQ(dir.read("out.txt"), record_of(1));
  EXPECT_LT(run.max_rss_kb, 4 * static_cast<long>(HUGE_LINE >> 10));
}

TEST(HugeLine, GridRowOf200MB) {
  TempFolder dir;
  // 33554432 values of six characters each: 200 MB with the blanks.
  constexpr std::size_t VALUES = HUGE_LINE / 6 - 10;
  std::string grid = "50 50 0 " + std::to_string(VALUES - 1) + " 1 1\n";
  grid.reserve(grid.size() + VALUES * 6);
  for (std::size_t j = 0; j < VALUES; ++j) grid += j % 2 == 0 ? "31.25 " : "30.75 ";
  dir.write("grid.txt", grid);
  grid.clear();
  grid.shrink_to_fit();
  // The grid has one row, so no point lies inside a cell.
  dir.write("pts.txt", "1 50 10.5 0 31\n");
  RunOptions options;
  options.timeout_seconds = 120;
  const ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n", options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(dir.read("out.txt").substr(59), "-999.990\r\n");
  // The values, 8 bytes each, and the buffer that holds the line.
  EXPECT_LT(run.max_rss_kb, static_cast<long>((VALUES * 8 + 3 * HUGE_LINE) >> 10));
}

// A number of 20 million digits: its value is too large for an integer in
// the point file and for a double in the grid file.
TEST(HugeLine, NumberOf20MillionDigits) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  std::string digits(20'000'000, '9');
  dir.write("pts.txt", digits);
  digits.clear();
  digits.shrink_to_fit();
  RunOptions options;
  options.timeout_seconds = 120;
  ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n", options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "quilmeran: warning (64): input conversion error, unit 21, file " +
                         (dir.path() / "pts.txt").string() +
                         "; points from line 1 on are not processed\n");
  // In the grid file the same number is fatal.
  std::filesystem::rename(dir.path() / "pts.txt", dir.path() / "huge.txt");
  run = run_program(dir.path(), "huge.txt\npts.txt\nout.txt\n", options);
  EXPECT_EQ(run.exit_status, 64);
  EXPECT_EQ(report_line(run.err), "quilmeran: severe (64): input conversion error, unit 12, file " +
                                      (dir.path() / "huge.txt").string() + "\n");
}

// A string of more than 2049 characters is a syntax error (59) wherever it
// stands: the acknowledgement, a quoted grid value, a quoted point value.
TEST(LongString, MoreThan2049CharactersIsASyntaxError) {
  TempFolder dir;
  ProgramRun run = run_program(dir.path(), "nogrid\nnopoints\n" + std::string(2049, 'y') + "\n");
  EXPECT_EQ(run.exit_status, 29) << run.err;
  run = run_program(dir.path(), "nogrid\nnopoints\n" + std::string(2050, 'y') + "\n");
  EXPECT_EQ(run.exit_status, 59);
  EXPECT_EQ(report_line(run.err),
            "quilmeran: severe (59): list-directed I/O syntax error, unit -4, file CONIN$\n");

  const std::string quoted = "'" + std::string(3000, 'q') + "'";
  dir.write("grid.txt", "50.0 51.0 " + quoted + " 11.5 0.5 0.5\n");
  dir.write("pts.txt", point_of(1) + "2 " + quoted + " 10.2 0 1\n" + point_of(3));
  run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 59);
  EXPECT_EQ(report_line(run.err),
            "quilmeran: severe (59): list-directed I/O syntax error, unit 12, file " +
                (dir.path() / "grid.txt").string() + "\n");
  dir.write("grid.txt", SMALL_GRID);
  run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "quilmeran: warning (59): list-directed I/O syntax error, unit 21, file " +
                         (dir.path() / "pts.txt").string() +
                         "; points from line 2 on are not processed\n"
                         "quilmeran: note: --strict skips lines that are not points\n");
  EXPECT_EQ(dir.read("out.txt"), record_of(1));
}

// --- NUL bytes and noise -----------------------------------------------------

TEST(NulBytes, InNamesAndFiles) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  dir.write("pts.txt", point_of(1));
  // Trailing NULs of an answer are dropped; one inside names no file (43).
  ProgramRun run = run_program(dir.path(), std::string("grid.txt\0\0\npts.txt\0\nout.txt\n", 28));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(dir.read("out.txt"), record_of(1));
  run = run_program(dir.path(), std::string("grid.txt\npts.txt\nout\0.txt\n", 26));
  EXPECT_EQ(run.exit_status, 43);
  EXPECT_TRUE(report_line(run.err).starts_with(
      "quilmeran: severe (43): file name specification error, unit 22, file "))
      << run.err;

  // A NUL in numeric text is a syntax error: fatal in the grid file, the end
  // of the points in the point file.
  dir.write("nul-grid.txt", std::string("50.0 51.0 10.0\0 11.5 0.5 0.5\n", 29));
  run = run_program(dir.path(), "nul-grid.txt\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 59);
  dir.write("nul-pts.txt",
            point_of(1) + std::string("2 50.3\0 10.2 100.0 31.0\n", 24) + point_of(3));
  run = run_program(dir.path(), "grid.txt\nnul-pts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.err.find("warning (59)"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("out.txt"), record_of(1));

  // An old result file of binary noise is replaced by exactly the records.
  std::string noise(5000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 % 256);
  dir.write("out.txt", noise);
  run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(dir.read("out.txt"), record_of(1));
}

// Grid files and point files of random bytes, and the small grid and its
// points with bytes changed at random: every run ends with a status that a
// run may have, writes only reports on standard error, and leaves only
// whole records in the result file.
TEST(Noise, RandomBytesInTheGridAndPointFiles) {
  TempFolder dir;
  std::mt19937 rng(20240611);
  const std::string points = point_of(1) + "2 50.1 10.9 250.5 31.1\n3 50.6 10.4 312.45 31.2\n";
  auto random_bytes = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  auto mutate = [&](std::string s) {
    for (int k = 0; k < 3; ++k) s[rng() % s.size()] = static_cast<char>(rng());
    return s;
  };
  for (int round = 0; round < 40; ++round) {
    std::string grid, pts;
    switch (round % 4) {
      case 0:
        grid = random_bytes(rng() % 300);
        pts = points;
        break;
      case 1:
        grid = SMALL_GRID;
        pts = random_bytes(rng() % 300);
        break;
      case 2:
        grid = mutate(SMALL_GRID);
        pts = points;
        break;
      default:
        grid = SMALL_GRID;
        pts = mutate(points);
        break;
    }
    dir.write("grid.txt", grid);
    dir.write("pts.txt", pts);
    std::filesystem::remove(dir.path() / "out.txt");
    RunOptions options;
    options.timeout_seconds = 60;
    const ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n", options);
    const int status = run.exit_status;
    EXPECT_TRUE(status == 0 || status == 24 || status == 41 || status == 59 || status == 64)
        << "round " << round << ": exit " << status << "\n"
        << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    for (std::size_t at = 0; at < run.err.size();) {
      const std::size_t end = run.err.find('\n', at);
      const std::string line = run.err.substr(at, end - at);
      EXPECT_TRUE(line.starts_with("quilmeran: ") || line.starts_with("Image ") ||
                  line.find("  Unknown  ") != std::string::npos)
          << "round " << round << ": " << line;
      at = end == std::string::npos ? run.err.size() : end + 1;
    }
    if (dir.exists("out.txt")) {
      EXPECT_TRUE(whole_records(dir.read("out.txt"))) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace quilmeran::testing
