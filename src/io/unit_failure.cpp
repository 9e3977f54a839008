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

IoStatus fail_io(Unit& u, IoStatus status, int platform_code, StatusMode mode) {
  if (mode == StatusMode::ReturnStatus) {
    // Kept for a caller that reports the failure itself; the next failure
    // handed back replaces it.
    u.platform_error_ = platform_code;
    return status;
  }
  throw_failure(u, reported_error(status), platform_code);
}

// Each form takes the traceback itself: it names throw_failure once.
void throw_failure(Unit& u, std::int32_t error, int platform_code) {
  const int code = platform_code != 0 ? platform_code : u.platform_error_;
  u.platform_error_ = 0;
  throw FatalFailure(error, u.number(), u.file_name(), code,
                     code != 0 ? std::strerror(code) : std::string(), capture_traceback());
}

void throw_failure(Unit& u, std::int32_t error, std::string_view reason) {
  u.platform_error_ = 0;
  throw FatalFailure(error, u.number(), u.file_name(), 0, std::string(reason), capture_traceback());
}

}  // namespace quilmeran
