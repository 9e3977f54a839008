// The one failure rule, the side of it that knows units: the message of a
// failure on a unit. The failures themselves are thrown by the unit
// (Unit::fail_io, Unit::throw_failure) as a FatalFailure that carries the
// unit's number and name, the platform's reason and the traceback from
// there; the command's main reports it.
#pragma once

#include <cstdint>
#include <string>

#include "io/io_status.hpp"

namespace quilmeran {

class Unit;

// The catalogue's message for a failure on a unit, its number and name filled in.
std::string unit_error_text(std::int32_t number, const Unit& u);

}  // namespace quilmeran
