// Standard output of a companion command as a stream that keeps the reason
// of its first refused write, so that the command can say why it failed.
#pragma once

#include <ostream>
#include <streambuf>
#include <string_view>

namespace quilmeran::tools {

class StandardOutput : private std::streambuf {
 public:
  StandardOutput();
  std::ostream& stream() { return stream_; }
  // Writes what is held; true when standard output took every byte, else
  // its one line on standard error under `command`'s name.
  bool finish(std::string_view command);

 private:
  int overflow(int c) override;
  int sync() override;

  char buffer_[1 << 14];
  int error_ = 0;  // errno of the first refused write
  std::ostream stream_;
};

// "<command>: standard output: <reason>" on standard error.
void standard_output_failed(std::string_view command, int error);

}  // namespace quilmeran::tools
