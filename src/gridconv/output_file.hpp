// An output file that appears whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace quilmeran {

// Writes to a new file beside `path` and puts it in place of `path` only by
// commit(), so that a conversion that fails half way leaves an existing file
// as it was and no half-written one. A path that names something other than
// a regular file (/dev/null, a pipe) is written directly.
class OutputFile {
 public:
  // Throws ConversionError when the file cannot be created.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes the new file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Throws ConversionError when the system refuses the write (a full disk).
  void write(std::string_view bytes);
  // Closes the file and renames it to the path; throws ConversionError.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& what);

  std::string path_;
  std::string temporary_;  // empty when writing to the path itself
  int fd_ = -1;
};

}  // namespace quilmeran
