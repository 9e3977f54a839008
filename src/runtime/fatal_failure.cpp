#include "runtime/fatal_failure.hpp"

#include <utility>

#include "runtime/fatal_report.hpp"

namespace quilmeran {

FatalFailure::FatalFailure(std::int32_t error, std::int32_t unit_number, std::string file_name,
                           int platform_code, std::string reason, const Traceback& where)
    : error_(error),
      has_unit_(true),
      unit_number_(unit_number),
      file_name_(std::move(file_name)),
      platform_code_(platform_code),
      reason_(std::move(reason)),
      message_(expand_message(error_message(error), unit_number, file_name_)),
      where_(where) {}

FatalFailure::FatalFailure(std::int32_t error, const Traceback& where)
    : error_(error), has_unit_(false), where_(where) {}

// A failure of no unit (no memory) keeps its message in the catalogue, whose
// texts end in a NUL: it is made and reported with no memory to be had.
const char* FatalFailure::what() const noexcept {
  return has_unit_ ? message_.c_str() : error_message(error_).data();
}

}  // namespace quilmeran
