// The one kind of failure of a companion command: its message for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace quilmeran {

// A file that cannot be read, converted or written, with the reason as the
// user reads it: thrown by the companions' libraries and by the io layer's
// outputs, and caught by the companion's main (tools/command_line), which
// writes it as the command's one line. Failures of the program's own
// reading (the grid loader's, a unit's) are FatalFailures, not of this kind.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quilmeran
