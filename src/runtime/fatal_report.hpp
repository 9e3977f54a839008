// The fatal error report and the one failure rule.
//
// A failure on a unit goes to fail_io, which hands it back where the caller
// asked for its status and otherwise reports it on standard error (platform
// line, report line, traceback) and ends the run with the error number as
// exit status. Error numbers and message texts come from one catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/io_status.hpp"

namespace quilmeran {

struct Unit;

// The catalogue's message text; "%d" stands for the unit number, "%s" for its file name.
std::string_view error_message(std::int32_t number);

// The catalogue's message for a failure on a unit, its number and name filled in.
std::string unit_error_text(std::int32_t number, const Unit& u);

// The one failure rule: with ReturnStatus the status comes back; every
// other failure goes on to report_fatal, the end of the file as error 24.
// Only the first case returns.
IoStatus fail_io(Unit& u, std::int32_t error, int platform_code, StatusMode mode);
// The fatal report of a failure on a unit, for a caller that handles no
// failure itself: the platform line where there is a platform code (this
// one, else the one kept on the unit), the report line and the traceback;
// then every unit is closed and the run ends with the error number.
[[noreturn]] void report_fatal(Unit& u, std::int32_t error, int platform_code);
// The same for a refusal that is the program's own: `reason` takes the
// platform line's place.
[[noreturn]] void report_fatal(Unit& u, std::int32_t error, std::string_view reason);
// Reports a severe failure that belongs to no unit (error 41) and ends the run.
[[noreturn]] void report_error(std::int32_t error);

// Whether a severe report shows the traceback after its report line; it
// does unless the run was asked to be quiet.
void show_traceback(bool shown);

// Writes one line to standard error, prefixed by the program's report prefix.
void write_report_line(std::string_view text);

namespace detail {

// Called, when set, in place of the fatal report and the end of the run, with
// the error number. It must not return: the fuzz targets throw from it, so
// that one process can try many inputs. The program never sets it.
using FatalHook = void (*)(std::int32_t error);
void set_fatal_hook(FatalHook hook);

// The routine's own name in a demangled symbol, as the traceback's column
// has room for it: without its namespaces and classes, a template's return
// type and the parameters. "a::B::read(int) const" gives "read"; a lambda
// is named by the routine it stands in.
std::string_view own_name(std::string_view symbol);

}  // namespace detail

}  // namespace quilmeran
