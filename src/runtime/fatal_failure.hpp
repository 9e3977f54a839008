// A failure that ends the run, as a value: what its fatal report says, taken
// where it happened.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "runtime/traceback.hpp"

namespace quilmeran {

// Thrown by the io layer's throwing operations and by the few checks of memory, and
// caught by each command's main once every thread the run started has been
// joined (the destructors on the way out join them). The per-point path
// never throws it: it returns statuses.
// The unit is carried as its number and name at the failure, and the
// message is made then, so that closing the units before the report changes
// nothing in it. Made and read on one thread at a time, like any value.
class FatalFailure : public std::exception {
 public:
  // A failure on a unit. `reason` is the platform line's text (the
  // platform's message for `platform_code`, or the program's own reason),
  // empty for a report without one.
  FatalFailure(std::int32_t error, std::int32_t unit_number, std::string file_name,
               int platform_code, std::string reason, const Traceback& where);
  // A failure that belongs to no unit (41, insufficient virtual memory).
  FatalFailure(std::int32_t error, const Traceback& where);

  std::int32_t error() const { return error_; }
  bool has_unit() const { return has_unit_; }
  std::int32_t unit_number() const { return unit_number_; }
  const std::string& file_name() const { return file_name_; }
  // 0 when the platform gave no code (also for a reason of the program's own).
  int platform_code() const { return platform_code_; }
  const std::string& reason() const { return reason_; }
  const Traceback& traceback() const { return where_; }
  // The report line's message.
  const char* what() const noexcept override;
  // A hint for the user, written after the report as a note of its own;
  // empty for none.
  const std::string& note() const { return note_; }
  void set_note(std::string note) { note_ = std::move(note); }

 private:
  std::int32_t error_;
  bool has_unit_;
  std::int32_t unit_number_ = 0;
  std::string file_name_;
  int platform_code_ = 0;
  std::string reason_;
  std::string message_;  // empty for a failure of no unit: the catalogue's text
  std::string note_;
  Traceback where_;
};

}  // namespace quilmeran
