// The point files of `sample` as blocks of whole lines, one file after the
// other. A disk file's blocks are byte ranges that each reader reads on its
// own (`pread`); a pipe or terminal is read in order by whoever takes the
// next block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quilmeran::gridconv {

// The bytes after a block's text that the number parser's quick way may read.
inline constexpr std::size_t BLOCK_PADDING = 32;

// One block: where it comes from, and once read, its text of whole lines.
struct PointBlock {
  std::size_t source = 0;  // index of its file
  bool last_of_file = false;
  // A disk file's block: the lines that begin in [offset, offset + length).
  bool ranged = false;
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::vector<char> bytes;  // the text read, and BLOCK_PADDING bytes beyond it
  std::size_t begin = 0;    // the text: bytes[begin, end)
  std::size_t end = 0;
  const char* text() const { return bytes.data() + begin; }
  std::size_t size() const { return end - begin; }
};

class PointSources {
 public:
  // Opens every file ("-" is standard input; none: standard input alone).
  // Throws CommandFailure naming the first that cannot be opened.
  PointSources(const std::vector<std::string>& paths, std::size_t block_bytes);
  ~PointSources();
  PointSources(const PointSources&) = delete;
  PointSources& operator=(const PointSources&) = delete;

  std::size_t count() const { return files_.size(); }
  const std::string& name(std::size_t source) const { return files_[source].name; }
  // The bytes of all files, or -1 when one of them is not a disk file.
  std::int64_t total_bytes() const;

  // Takes the next block, under the caller's lock: a stream's text is read
  // here, a disk file's range only assigned. False once every file is done.
  // Every file gives at least one block, its last marked.
  bool take(PointBlock& block);
  // Reads a disk file's block outside the lock; a stream's is already read.
  void read(PointBlock& block) const;

 private:
  struct File {
    std::string name;
    int fd = -1;
    bool own = false;    // opened here, closed here
    bool regular = false;
    std::int64_t start = 0;  // where its text begins (standard input may be past 0)
    std::int64_t end = 0;
    std::int64_t next = 0;   // the next block's offset
  };
  void read_stream(File& file, PointBlock& block);

  std::vector<File> files_;
  std::size_t current_ = 0;
  std::size_t block_bytes_;
  std::string carry_;  // a stream's line begun in the block before
};

}  // namespace quilmeran::gridconv
