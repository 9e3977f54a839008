// The status of every operation on a unit: the vocabulary of the one
// failure rule (the error numbers it carries are the runtime's).
#pragma once

#include <cstdint>

#include "runtime/error_numbers.hpp"

namespace quilmeran {

// 0 success, -1 end of file, else an error number.
using IoStatus = std::int32_t;
inline constexpr IoStatus IO_OK = 0;
inline constexpr IoStatus IO_END_OF_FILE = -1;

// The error number that a report prints for a failure status: the end of
// the file prints as 24.
constexpr std::int32_t reported_error(IoStatus status) {
  return status == IO_END_OF_FILE ? ERR_END_OF_FILE : status;
}

}  // namespace quilmeran
