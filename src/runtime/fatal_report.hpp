// The fatal error report: the catalogue of error numbers and their messages,
// and the report of a FatalFailure (platform line, report line, traceback)
// that each command's main writes before it ends with the failure's status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error_numbers.hpp"

namespace quilmeran {

class FatalFailure;

// The catalogue's message text; "%d" stands for the unit number, "%s" for its file name.
std::string_view error_message(std::int32_t number);

// Whether a fatal report shows the traceback after its report line; it does
// unless the run was asked to be quiet.
void show_traceback(bool shown);

// The report: the platform line where the failure has a reason, the report
// line "<command>: severe (N): <message>", and the traceback.
std::string fatal_report_text(const FatalFailure& failure, std::string_view command);
// Writes it to standard error, the status line cleared; no status line is
// drawn after it. After reserve_fatal_report, a report of no unit (no
// memory) is made and written without allocating.
void write_fatal_report(const FatalFailure& failure, std::string_view command);
// Takes at start-up what the report of a failed allocation needs.
void reserve_fatal_report();
// The exit status after the report.
int fatal_exit_status(const FatalFailure& failure);

// Throws the failure of an error that belongs to no unit (error 41), with
// the traceback from here.
[[noreturn, gnu::noinline]] void throw_failure(std::int32_t error);

// Writes one line to standard error, prefixed by the program's report prefix.
void write_report_line(std::string_view text);

// The word that opens every report line of the program, and its fatal
// reports' command name.
inline constexpr std::string_view REPORT_PREFIX = "quilmeran";

// A catalogue text with "%d" replaced by `number` and "%s" by `name`: the
// messages of a failure (FatalFailure, the io layer's unit_error_text).
std::string expand_message(std::string_view text, std::int32_t number, std::string_view name);

}  // namespace quilmeran
