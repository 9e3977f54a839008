/*
 * Collects output in a fixed buffer and writes it to descriptor 1 when full, flushed or finished,
 * dropping everything after the first failure.
 */
#include "standard_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "command_line.hpp"
#include "runtime/write_all.hpp"

namespace quilmeran::tools {

StandardOutput::StandardOutput() : stream_(this) { setp(buffer_, buffer_ + sizeof buffer_); }

int StandardOutput::sync() {
  const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // Only the pointers are reset, so `held` still views the bytes.
  setp(buffer_, buffer_ + sizeof buffer_);
  // Skipping writes once error_ is set keeps the first errno.
  if (error_ == 0 && !held.empty() && !write_all(STDOUT_FILENO, held)) error_ = errno;
  return error_ == 0 ? 0 : -1;
}

int StandardOutput::overflow(int c) {
  if (sync() != 0) return traits_type::eof();
  // sync() has just emptied the buffer, so this cannot re-enter overflow().
  if (c != traits_type::eof()) sputc(static_cast<char>(c));
  return traits_type::not_eof(c);
}

bool StandardOutput::finish(std::string_view command) {
  stream_.flush();
  // Asked directly, since flush() reports failure only in the stream's state.
  if (sync() == 0) return true;
  standard_output_failed(command, error_);
  return false;
}

void standard_output_failed(std::string_view command, int error) {
  complain(command, "standard output: " + std::string(std::strerror(error)));
}

}  // namespace quilmeran::tools
