// The whole run, in this process: the dialogue answers the three prompts with
// a grid file and a point file made from the input and a result file, all in
// memory. A fatal failure becomes an exception. After a run the result file
// must hold only whole 67-character records with their line ends.
//
// The result file can fill at a chosen byte, as a full disk or a size limit
// does: the input may end with a second separator line and the number of
// bytes the result file may hold. The run is then made twice, without and
// with that limit, and the limited one must hold the first records of the
// other, whole, and end with a write failure if it could not hold them all.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "app/dialogue.hpp"
#include "fuzz_support.hpp"

namespace quilmeran::fuzzing {
namespace {

// The input is the grid file, this line, then the point file, and optionally
// this line again and the result file's size limit in decimal.
constexpr std::string_view SEPARATOR = "\n%%\n";

// A result record and its line end.
constexpr std::size_t RECORD_BYTES = 69;

// Fatal failures that a run over any grid and point file can meet.
bool is_run_failure(std::int32_t error) {
  return error == ERR_END_OF_FILE || error == ERR_SYNTAX || error == ERR_INPUT_CONVERSION ||
         error == ERR_NO_MEMORY || error == ERR_RECORD_TOO_LONG || error == ERR_READ;
}

// The size limit of the input's last part, when it is a number of at most 9 digits.
bool parse_limit(std::string_view text, rlim_t& limit) {
  if (text.empty() || text.size() > 9) return false;
  limit = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    limit = limit * 10 + static_cast<rlim_t>(c - '0');
  }
  return true;
}

// One run with the result file limited to `limit` bytes (RLIM_INFINITY: no
// limit); returns the error that ended it, 0 after a normal end.
std::int32_t run_once(MemoryFile& grid_file, MemoryFile& point_file, MemoryFile& result_file,
                      MemoryFile& answers, rlim_t limit) {
  result_file.assign("");
  answers.assign(grid_file.path() + "\n" + point_file.path() + "\n" + result_file.path() + "\n");
  ::dup2(answers.fd(), STDIN_FILENO);
  UnitTable units;
  static_cast<void>(units.console_input().try_rewind());

  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit limited{limit, saved.rlim_max};
  // Every file of this process meets the limit, so it stands for the run
  // alone; the fuzzer writes its files outside it, except the input of a
  // crash inside the run, which its log shows as well. As the program's
  // start-up has it, a write beyond the limit fails instead of raising
  // SIGXFSZ, which the fuzzer takes for a finding of its own.
  void (*fuzzer_action)(int) = SIG_DFL;
  if (limit != RLIM_INFINITY) {
    fuzzer_action = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  std::int32_t error = 0;
  try {
    run_comparison(units);
  } catch (const FatalFailure& failure) {
    error = failure.error();
  }
  if (limit != RLIM_INFINITY) {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, fuzzer_action);
  }
  return error;
}

bool whole_records(const std::string& results) {
  if (results.size() % RECORD_BYTES != 0) return false;
  for (std::size_t at = 0; at < results.size(); at += RECORD_BYTES) {
    const std::string_view record(results.data() + at, RECORD_BYTES);
    if (record.substr(67) != "\r\n" || record.substr(0, 67).find_first_of("\r\n") != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace
}  // namespace quilmeran::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Console output goes into a pipe that a thread of its own empties: no
  // device of the machine is opened, and a run's limit on the size of the
  // files it writes does not reach the console. Console input comes from a
  // file in memory.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) quilmeran::fuzzing::finding("pipe2 failed");
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  std::thread([reader = ends[0]] {
    char buffer[1 << 16];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
  }).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quilmeran;
  using namespace quilmeran::fuzzing;
  static MemoryFile grid_file("grid");
  static MemoryFile point_file("points");
  static MemoryFile result_file("results");
  static MemoryFile answers("answers");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(SEPARATOR);
  if (split == std::string_view::npos) return 0;
  std::string_view points = input.substr(split + SEPARATOR.size());
  rlim_t limit = RLIM_INFINITY;
  if (const std::size_t last = points.rfind(SEPARATOR);
      last != std::string_view::npos && parse_limit(points.substr(last + SEPARATOR.size()), limit))
    points = points.substr(0, last);
  grid_file.assign(input.substr(0, split));
  point_file.assign(points);

  const std::int32_t error = run_once(grid_file, point_file, result_file, answers, RLIM_INFINITY);
  FUZZ_CHECK(error == 0 || is_run_failure(error));
  const std::string results = result_file.content();
  FUZZ_CHECK(whole_records(results));
  if (limit == RLIM_INFINITY) return 0;

  const std::int32_t limited_error = run_once(grid_file, point_file, result_file, answers, limit);
  const std::string limited = result_file.content();
  FUZZ_CHECK(whole_records(limited));
  FUZZ_CHECK(results.compare(0, limited.size(), limited) == 0);
  if (results.size() > limit) {
    FUZZ_CHECK(limited_error == ERR_WRITE);
    FUZZ_CHECK(limited.size() + RECORD_BYTES > limit);
  } else {
    FUZZ_CHECK(limited_error == error);
    FUZZ_CHECK(limited == results);
  }
  return 0;
}
