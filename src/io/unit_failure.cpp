/*
 * Turns a failure on a unit into message text or a thrown FatalFailure; throwing clears the
 * platform code kept on the unit.
 */
#include "io/unit_failure.hpp"

#include <cstring>

#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/traceback.hpp"

namespace quilmeran {

std::string unit_error_text(std::int32_t number, const Unit& u) {
  return expand_message(error_message(number), u.number(), u.file_name());
}

void Unit::fail_io(IoStatus status) { throw_failure(reported_error(status), 0); }

// Each form takes the traceback itself: it names throw_failure once.
void Unit::throw_failure(std::int32_t error, int platform_code) {
  // A given code wins; 0 falls back to the kept one, so fail_io's 0 with 2 kept yields 2.
  const int code = platform_code != 0 ? platform_code : platform_error_;
  platform_error_ = 0;
  // Code 0 leaves the reason empty, as strerror(0) would still return a text.
  throw FatalFailure(error, number_, file_name_, code,
                     code != 0 ? std::strerror(code) : std::string(), capture_traceback());
}

void Unit::throw_failure(std::int32_t error, std::string_view reason) {
  platform_error_ = 0;
  throw FatalFailure(error, number_, file_name_, 0, std::string(reason), capture_traceback());
}

}  // namespace quilmeran
