// The record buffer of a connection: its text read in large blocks and
// handed out as records, and the read-ahead for readers that find the
// records themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/io_status.hpp"

namespace quilmeran {

// Reads a connection's text in large blocks and hands out records (lines
// without their line end) as views into the block. Not thread safe: it
// belongs to its unit and so to the one thread that reads the unit.
class RecordBuffer {
 public:
  // Returns 0 and the next record, -1 at the end of the input, ERR_READ when
  // the read is refused (errno in platform_error), ERR_RECORD_TOO_LONG when
  // the buffer cannot grow. The view stays valid until the next call.
  IoStatus next_record(int fd, std::string_view& record, int& platform_error);
  // Forgets everything read ahead.
  void reset();
  // A record longer than this (0: no limit, the default) is refused as
  // ERR_RECORD_TOO_LONG once that many bytes have come without a line end.
  void set_record_limit(std::size_t bytes) { record_limit_ = bytes; }
  // Reads ahead until at least `wanted` bytes wait to be handed out or the
  // input has ended, and returns all waiting bytes; `at_end` tells whether
  // the input has more. Failures as for next_record. The view stays valid
  // until the next call other than skip.
  IoStatus read_ahead(int fd, std::size_t wanted, std::string_view& block, bool& at_end,
                      int& platform_error);
  // Hands out the first `count` waiting bytes, which end after a line end
  // or at the end of the input.
  void skip(std::size_t count);
  // The bytes read ahead and not yet handed out.
  std::size_t waiting() const { return end_ - begin_; }

 private:
  void compact();
  bool grow_to(std::size_t capacity);
  IoStatus read_once(int fd, int& platform_error);

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t scanned_ = 0;  // no line end lies in [begin_, scanned_)
  bool at_end_ = false;    // the connection reported the end of its input
  bool filled_ = false;    // the last read filled all the room it had
  std::size_t record_limit_ = 0;
};

}  // namespace quilmeran
