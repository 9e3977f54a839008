// The command lines of the three commands, read one way: getopt_long, with
// -h/--help and -V/--version for every command, options anywhere among the
// operands, -- before operands that begin with -, and one line on standard
// error for a wrong option.
#pragma once

#include <getopt.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quilmeran {
class UnitTable;
}

namespace quilmeran::tools {

// The companions' status for a file that cannot be read or written.
inline constexpr int EXIT_FAILED = 1;
// A wrong command line: the usual status of command-line tools, apart from
// every status of a run.
inline constexpr int EXIT_USAGE = 2;

// The first code of the long options that have no short form: beyond every
// character, so that a wrong option is named as the user wrote it.
inline constexpr int LONG_ONLY = 256;

// One command's own options, besides -h/--help and -V/--version.
struct CommandOptions {
  std::string_view command;              // names the command in its messages
  std::string_view short_options;        // getopt's form: "q", "o:"
  std::span<const option> long_options;  // without the closing zeros
};

enum class Answer { Run, Help, Version, Usage };

// Hands each of the command's own options, in the order given, to
// take(code, value), which returns "" or why the value is wrong, and
// collects the operands in order. The first of help and version decides;
// a wrong option (unknown, without its value, given a value it does not
// take, or refused by take) wins over both: Usage, with its one line on
// standard error.
Answer read_options(int argc, char** argv, const CommandOptions& options,
                    const std::function<std::string(int code, const char* value)>& take,
                    std::vector<std::string>& operands);

// "<command>: <text>; see '<command> --help'" on standard error; returns
// EXIT_USAGE.
int usage_error(std::string_view command, std::string_view text);
// "<command>: <text>" on standard error, in one write.
void complain(std::string_view command, std::string_view text);
// A companion's help or version on standard output; 0, or EXIT_FAILED with
// one line naming standard output and the reason when it refuses it.
int print_answer(std::string_view command, std::string_view text);
// The exit status of an answer that ends the command before its run, or -1
// for Run: help and version printed by `print`, and its status.
int answer_status(Answer answer, std::string_view help, std::string_view version,
                  const std::function<int(std::string_view)>& print);

// How a command ends at a failure.
struct FailureAnswers {
  std::string_view command;  // names the command in its lines and fatal reports
  // Before a companion's line of failure ("error: " for the grid tool).
  std::string_view prefix;
  // The program: a fatal failure ends with its own status, and memory that
  // runs out with the fatal report of error 41; a companion ends both with
  // EXIT_FAILED, the second as a line of its own.
  bool program = false;
};
// The one catch of the three mains, called in their `catch (...)` once
// every thread of the run is joined: the units of `units` closed, then a
// CommandFailure as the command's one line, a FatalFailure as its fatal
// report, memory that ran out as `answers` says. Returns the exit status;
// any other exception goes on.
int answer_failure(UnitTable& units, const FailureAnswers& answers);

}  // namespace quilmeran::tools
