// The library's failures as the module raises them.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "app/statistics.hpp"

namespace quilmeran {
class FatalFailure;
}

namespace quilmeran::python {

// A failure raised as quilmeran.Error: its code (the error number of the
// catalogue, or the exit status of a command) and its message; with the
// statistics of a run that wrote its records before it failed.
class ModuleError : public std::runtime_error {
 public:
  ModuleError(int code, const std::string& message, std::optional<DiffStats> statistics = {})
      : std::runtime_error(message), code_(code), statistics_(statistics) {}
  int code() const { return code_; }
  const std::optional<DiffStats>& statistics() const { return statistics_; }

 private:
  int code_;
  std::optional<DiffStats> statistics_;
};

// The code of a failure that the catalogue does not number: a companion's
// exit status after a failure.
inline constexpr int FAILED = 1;

// A file name as Python gives it (str, bytes or a path object), as the
// bytes the file system takes.
std::string file_name(const pybind11::handle& name);

// The report line without the command's prefix, as a message reads it.
std::string without_prefix(std::string line);

// The first line of the failure's fatal report, without its prefix.
std::string report_message(const FatalFailure& failure);

}  // namespace quilmeran::python
