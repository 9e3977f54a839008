// The running program's own symbol table, read from its executable file.
#include "runtime/own_symbols.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quilmeran::detail {

namespace {

// The program headers of the running executable as loaded, and its load
// bias: the amount added to every address of its file.
struct LoadedProgram {
  std::uintptr_t bias = 0;
  const ElfW(Phdr)* headers = nullptr;
  std::size_t header_count = 0;
};

LoadedProgram loaded_program() {
  LoadedProgram program;
  // The first object visited is the main program.
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* p = static_cast<LoadedProgram*>(data);
        p->bias = info->dlpi_addr;
        p->headers = info->dlpi_phdr;
        p->header_count = info->dlpi_phnum;
        return 1;
      },
      &program);
  return program;
}

// An open file, closed with the object.
class File {
 public:
  explicit File(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The file's size, 0 where it has none to tell.
  std::uint64_t size() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size > 0 ? st.st_size : 0;
  }

  // Reads `count` bytes at `offset` into `out`; false where the file holds
  // fewer or a read fails.
  bool read_at(std::uint64_t offset, void* out, std::size_t count) const {
    char* to = static_cast<char*>(out);
    while (count > 0) {
      const ssize_t got = ::pread(fd_, to, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      offset += static_cast<std::uint64_t>(got);
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// True where `count` bytes at `offset` lie within a file of `size` bytes.
bool within(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

}  // namespace

OwnSymbols::OwnSymbols() noexcept {
  try {
    const LoadedProgram program = loaded_program();
    const File file("/proc/self/exe");
    const std::uint64_t size = file.size();
    ElfW(Ehdr) header;
    if (program.headers == nullptr || !within(0, sizeof header, size) ||
        !file.read_at(0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32))
      return;
    // The file must be the program that runs (not, say, a loader or a
    // memory checker that started it): its program headers are the ones
    // loaded, byte for byte.
    const std::size_t headers_size = program.header_count * sizeof(ElfW(Phdr));
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum != program.header_count ||
        !within(header.e_phoff, headers_size, size))
      return;
    std::vector<ElfW(Phdr)> headers(program.header_count);
    if (!file.read_at(header.e_phoff, headers.data(), headers_size) ||
        std::memcmp(headers.data(), program.headers, headers_size) != 0)
      return;

    const std::size_t sections_size = std::size_t{header.e_shnum} * sizeof(ElfW(Shdr));
    if (header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 ||
        !within(header.e_shoff, sections_size, size))
      return;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!file.read_at(header.e_shoff, sections.data(), sections_size)) return;
    for (const ElfW(Shdr)& table : sections) {
      // A stripped executable has no such section.
      if (table.sh_type != SHT_SYMTAB) continue;
      if (table.sh_entsize != sizeof(ElfW(Sym)) || table.sh_link >= sections.size()) return;
      const ElfW(Shdr)& strings = sections[table.sh_link];
      if (strings.sh_type != SHT_STRTAB || strings.sh_size == 0 ||
          !within(table.sh_offset, table.sh_size, size) ||
          !within(strings.sh_offset, strings.sh_size, size))
        return;
      std::vector<ElfW(Sym)> symbols(table.sh_size / sizeof(ElfW(Sym)));
      names_.resize(strings.sh_size);
      if (!file.read_at(table.sh_offset, symbols.data(), symbols.size() * sizeof(ElfW(Sym))) ||
          !file.read_at(strings.sh_offset, names_.data(), names_.size()) || names_.back() != '\0') {
        names_.clear();
        return;
      }
      for (const ElfW(Sym)& s : symbols) {
        // (ELF32_ST_TYPE is the same as ELF64_ST_TYPE.)
        if (ELF64_ST_TYPE(s.st_info) == STT_FUNC && s.st_shndx != SHN_UNDEF && s.st_size > 0 &&
            s.st_name < names_.size())
          routines_.push_back({program.bias + s.st_value, s.st_size, s.st_name});
      }
      return;
    }
  } catch (...) {
    // Only memory can run out here: the table stays empty.
    routines_.clear();
    names_.clear();
  }
}

const char* OwnSymbols::routine_at(const void* address) const noexcept {
  // The routines lie within the program's own mapping, which no other
  // object's code shares: an address of a library matches none of them.
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (const Routine& r : routines_)
    if (at - r.first < r.size) return names_.c_str() + r.name;
  return nullptr;
}

}  // namespace quilmeran::detail
