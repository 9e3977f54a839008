// The whole run, in this process: the dialogue answers the three prompts with
// a grid file and a point file made from the input and a result file, all in
// memory. A fatal failure becomes an exception. After a run the result file
// must hold only whole 67-character records with their line ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/dialogue.hpp"
#include "fuzz_support.hpp"

namespace quilmeran::fuzzing {
namespace {

// The input is the grid file, this line, then the point file.
constexpr std::string_view SEPARATOR = "\n%%\n";

// A result record and its line end.
constexpr std::size_t RECORD_BYTES = 69;

// Fatal failures that a run over any grid and point file can meet.
bool is_run_failure(std::int32_t error) {
  return error == ERR_END_OF_FILE || error == ERR_SYNTAX || error == ERR_INPUT_CONVERSION ||
         error == ERR_NO_MEMORY || error == ERR_RECORD_TOO_LONG || error == ERR_READ;
}

}  // namespace
}  // namespace quilmeran::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quilmeran::fuzzing::catch_fatal_failures();
  // Console output goes nowhere; console input comes from a file in memory.
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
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
  grid_file.assign(input.substr(0, split));
  point_file.assign(input.substr(split + SEPARATOR.size()));
  result_file.assign("");
  answers.assign(grid_file.path() + "\n" + point_file.path() + "\n" + result_file.path() + "\n");
  ::dup2(answers.fd(), STDIN_FILENO);
  ::lseek(STDIN_FILENO, 0, SEEK_SET);
  unit(CONSOLE_INPUT).input.reset();

  try {
    run_comparison();
  } catch (const FatalFailure& failure) {
    FUZZ_CHECK(is_run_failure(failure.error));
  }
  for (std::int32_t number : {12, 21, 22}) close_unit(number, StatusMode::ReturnStatus);

  const std::string results = result_file.content();
  FUZZ_CHECK(results.size() % RECORD_BYTES == 0);
  for (std::size_t at = 0; at < results.size(); at += RECORD_BYTES) {
    const std::string_view record(results.data() + at, RECORD_BYTES);
    FUZZ_CHECK(record.substr(67) == "\r\n");
    FUZZ_CHECK(record.substr(0, 67).find_first_of("\r\n") == std::string_view::npos);
  }
  return 0;
}
