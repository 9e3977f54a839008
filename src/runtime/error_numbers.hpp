// The error numbers of the catalogue that this program's statements can
// meet: what a fatal report prints and the exit status it ends the run with.
#pragma once

#include <cstdint>

namespace quilmeran {

enum ErrorNumber : std::int32_t {
  ERR_PERMISSION = 9,          // open: access refused even for reading
  ERR_REWIND = 20,             // rewind: the file cannot be repositioned
  ERR_RECORD_TOO_LONG = 22,    // reading: the record buffer cannot grow
  ERR_END_OF_FILE = 24,        // reading past the last record
  ERR_CLOSE = 28,              // close: the file cannot be closed
  ERR_FILE_NOT_FOUND = 29,     // open: the file or its folder does not exist
  ERR_OPEN_FAILURE = 30,       // open: too many files, a sharing conflict, other refusals
  ERR_WRITE = 38,              // writing refused, e.g. a full disk
  ERR_READ = 39,               // reading refused
  ERR_NO_MEMORY = 41,          // a unit, buffer or array cannot be allocated
  ERR_NO_DEVICE = 42,          // open: no such device
  ERR_FILE_NAME = 43,          // open: not a valid file name, or too long
  ERR_WRITE_READONLY = 47,     // writing to a unit connected read-only
  ERR_SYNTAX = 59,             // free-format reading: malformed value
  ERR_INPUT_CONVERSION = 64,   // text that cannot be converted to its type
  ERR_RECORD_OVERFLOW = 66,    // no memory for a growing output record
  ERR_CONSOLE_EVENT = 200,     // console interrupt
};

}  // namespace quilmeran
