#include "command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <new>

#include "io/unit.hpp"
#include "runtime/command_failure.hpp"
#include "runtime/error_numbers.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"
#include "standard_output.hpp"

namespace quilmeran::tools {

namespace {

constexpr int HELP = 'h';
constexpr int VERSION = 'V';

// The option getopt has just refused, as the user should read it. A long
// option is named as written: an unknown one has the code 0, a known one
// given a value it does not take has its own code. An unknown short one is
// named by its letter alone, since it may stand in a group (-qz).
std::string refused_option(char** argv, const CommandOptions& options) {
  const int code = optopt;
  const std::string_view letters = options.short_options;
  const bool short_option =
      code > 0 && code < 256 && letters.find(static_cast<char>(code)) != letters.npos;
  const bool known = code == 0 || code == HELP || code == VERSION || short_option ||
                     std::any_of(options.long_options.begin(), options.long_options.end(),
                                 [code](const option& o) { return o.val == code; });
  return known ? std::string(argv[optind - 1]) : "-" + std::string(1, static_cast<char>(code));
}

}  // namespace

Answer read_options(int argc, char** argv, const CommandOptions& options,
                    const std::function<std::string(int code, const char* value)>& take,
                    std::vector<std::string>& operands) {
  std::vector<option> table(options.long_options.begin(), options.long_options.end());
  table.push_back({"help", no_argument, nullptr, HELP});
  table.push_back({"version", no_argument, nullptr, VERSION});
  table.push_back({nullptr, 0, nullptr, 0});
  // A leading ':' tells a missing value apart from an unknown option.
  const std::string short_options = ":hV" + std::string(options.short_options);

  Answer answer = Answer::Run;
  opterr = 0;
  optind = 0;  // a fresh scan, whatever scanned before
  for (int c; (c = getopt_long(argc, argv, short_options.c_str(), table.data(), nullptr)) != -1;) {
    if (c == HELP || c == VERSION) {
      if (answer == Answer::Run) answer = c == HELP ? Answer::Help : Answer::Version;
    } else if (c == '?') {
      usage_error(options.command, "unknown option '" + refused_option(argv, options) + "'");
      return Answer::Usage;
    } else if (c == ':') {
      // The option is the last word: a long one as written, a short one
      // by its letter.
      const std::string written = argv[optind - 1];
      const std::string name =
          written.starts_with("--") ? written : "-" + std::string(1, static_cast<char>(optopt));
      usage_error(options.command, "option '" + name + "' needs a value");
      return Answer::Usage;
    } else if (const std::string wrong = take(c, optarg); !wrong.empty()) {
      usage_error(options.command, wrong);
      return Answer::Usage;
    }
  }
  operands.assign(argv + optind, argv + argc);
  return answer;
}

int answer_status(Answer answer, std::string_view help, std::string_view version,
                  const std::function<int(std::string_view)>& print) {
  switch (answer) {
    case Answer::Help: return print(help);
    case Answer::Version: return print(version);
    case Answer::Usage: return EXIT_USAGE;
    case Answer::Run: break;
  }
  return -1;
}

int usage_error(std::string_view command, std::string_view text) {
  std::string line(text);
  line.append("; see '").append(command).append(" --help'");
  complain(command, line);
  return EXIT_USAGE;
}

void complain(std::string_view command, std::string_view text) {
  std::string line(command);
  line.append(": ").append(text).append("\n");
  write_error_text(line);
}

int print_answer(std::string_view command, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0) return 0;
  standard_output_failed(command, errno);
  return EXIT_FAILED;
}

int answer_failure(UnitTable& units, const FailureAnswers& answers) {
  units.close_all();
  try {
    throw;
  } catch (const CommandFailure& failure) {
    complain(answers.command, std::string(answers.prefix) + failure.what());
    return EXIT_FAILED;
  } catch (const FatalFailure& failure) {
    write_fatal_report(failure, answers.command);
    return answers.program ? fatal_exit_status(failure) : EXIT_FAILED;
  } catch (const std::bad_alloc&) {
    if (!answers.program) {
      complain(answers.command, std::string(answers.prefix) + "not enough memory");
      return EXIT_FAILED;
    }
    // Memory ran out where no failure was made of it: the same report as
    // for the grid's own allocation, made without allocating.
    const FatalFailure failure(ERR_NO_MEMORY, capture_traceback());
    write_fatal_report(failure, answers.command);
    return fatal_exit_status(failure);
  }
}

}  // namespace quilmeran::tools
