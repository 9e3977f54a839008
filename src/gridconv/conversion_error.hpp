// The one kind of failure of a conversion: a message for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace quilmeran::gridconv {

// A file that cannot be converted, with the reason as the user reads it.
// Failures of the grid loader are not of this kind: they end the run with
// the program's own fatal report.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quilmeran::gridconv
