// The status of every operation on a unit and who handles a failure: the
// vocabulary of the one failure rule (the error numbers it carries are the
// runtime's).
#pragma once

#include <cstdint>

#include "runtime/error_numbers.hpp"

namespace quilmeran {

// 0 success, -1 end of file, -2 end of record, else an error number.
using IoStatus = std::int32_t;
inline constexpr IoStatus IO_OK = 0;
inline constexpr IoStatus IO_END_OF_FILE = -1;
inline constexpr IoStatus IO_END_OF_RECORD = -2;

enum class StatusMode {
  Fatal,         // failures are reported and end the run
  ReturnStatus,  // failures come back to the caller, nothing is reported
};

}  // namespace quilmeran
