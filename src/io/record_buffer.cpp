// The record buffer: blocks read from a descriptor, records found by their
// line ends, and the read-ahead for readers that find them themselves.
#include "io/record_buffer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "io/grow_block.hpp"
#include "io/line_end.hpp"

namespace quilmeran {

namespace {

// Records are read in blocks of this size; a longer record grows the buffer.
constexpr std::size_t READ_BLOCK = std::size_t{1} << 20;
// The first block is smaller, and the blocks grow to READ_BLOCK while each
// read fills all the room: a short input, or the first records of one that
// other readers read on (a grid's header), touch fewer fresh pages.
constexpr std::size_t FIRST_BLOCK = std::size_t{64} << 10;

}  // namespace

// Moves the bytes not yet handed out to the start of the buffer.
void RecordBuffer::compact() {
  if (begin_ == 0) return;
  std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  scanned_ -= begin_;
  begin_ = 0;
}

bool RecordBuffer::grow_to(std::size_t capacity) {
  if (!grow_block(data_, end_, capacity)) return false;
  capacity_ = capacity;
  return true;
}

// One read request into the free end of the buffer.
IoStatus RecordBuffer::read_once(int fd, int& platform_error) {
  for (;;) {
    ssize_t got = ::read(fd, data_.get() + end_, capacity_ - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      platform_error = errno;
      return ERR_READ;
    }
    filled_ = static_cast<std::size_t>(got) == capacity_ - end_;
    if (got == 0)
      at_end_ = true;
    else
      end_ += static_cast<std::size_t>(got);
    return IO_OK;
  }
}

void RecordBuffer::reset() {
  begin_ = end_ = scanned_ = 0;
  at_end_ = filled_ = false;
}

IoStatus RecordBuffer::next_record(int fd, std::string_view& record, int& platform_error) {
  for (;;) {
    if (scanned_ < end_) {
      const void* nl = std::memchr(data_.get() + scanned_, '\n', end_ - scanned_);
      if (nl != nullptr) {
        std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - data_.get());
        const char* const first = data_.get() + begin_;
        record = std::string_view(first, static_cast<std::size_t>(
                                             record_end(first, data_.get() + stop) - first));
        begin_ = scanned_ = stop + 1;
        return IO_OK;
      }
      scanned_ = end_;
    }
    if (at_end_) {
      if (begin_ == end_) return IO_END_OF_FILE;
      // A last line without a line end is a record too.
      record = std::string_view(data_.get() + begin_, end_ - begin_);
      begin_ = scanned_ = end_;
      return IO_OK;
    }
    compact();
    if (record_limit_ != 0 && end_ > record_limit_) return ERR_RECORD_TOO_LONG;
    if (end_ == capacity_) {
      if (!grow_to(capacity_ == 0 ? FIRST_BLOCK : capacity_ * 2)) return ERR_RECORD_TOO_LONG;
    } else if (filled_ && capacity_ < READ_BLOCK) {
      grow_to(capacity_ * 2);  // where refused, the smaller blocks serve
    }
    if (IoStatus status = read_once(fd, platform_error)) return status;
  }
}

IoStatus RecordBuffer::read_ahead(int fd, std::size_t wanted, std::string_view& block,
                                  bool& at_end, int& platform_error) {
  if (!at_end_ && end_ - begin_ < wanted) {
    compact();
    if (capacity_ < wanted && !grow_to(wanted)) return ERR_RECORD_TOO_LONG;
    while (!at_end_ && end_ < wanted)
      if (IoStatus failure = read_once(fd, platform_error)) return failure;
  }
  block = std::string_view(data_.get() + begin_, end_ - begin_);
  at_end = at_end_;
  return IO_OK;
}

void RecordBuffer::skip(std::size_t count) {
  assert(count <= end_ - begin_);
  begin_ += count;
  scanned_ = std::max(scanned_, begin_);
}

}  // namespace quilmeran
