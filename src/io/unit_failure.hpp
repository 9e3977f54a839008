// The one failure rule, the side of it that knows units.
//
// Every operation on a unit takes a StatusMode: with ReturnStatus its
// failure comes back as an IoStatus, with Fatal it is thrown as a
// FatalFailure that carries the unit's number and name, the platform's
// reason and the traceback from here; the command's main reports it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/io_status.hpp"

namespace quilmeran {

class Unit;

// The catalogue's message for a failure on a unit, its number and name filled in.
std::string unit_error_text(std::int32_t number, const Unit& u);

// With ReturnStatus the status comes back and the platform code stays on
// the unit for a caller that reports the failure itself; with Fatal the
// failure is thrown by throw_failure, the end of the file as error 24. Only
// the first case returns.
IoStatus fail_io(Unit& u, IoStatus status, int platform_code, StatusMode mode);
// Throws the failure on a unit for a caller that handles no failure itself:
// with the platform code given, else the one kept on the unit (then
// cleared). Never inlined, so that the traceback names it; not marked cold,
// which would move the call into a part of its caller that a stripped
// program cannot name.
[[noreturn, gnu::noinline]] void throw_failure(Unit& u, std::int32_t error, int platform_code);
// The same for a refusal that is the program's own: `reason` takes the
// platform line's place.
[[noreturn, gnu::noinline]] void throw_failure(Unit& u, std::int32_t error,
                                               std::string_view reason);

}  // namespace quilmeran
