// The running program's own symbol table, for the routine names of the
// traceback.
//
// The dynamic symbols name only the routines that the program exports; a
// routine local to its source file (an anonymous namespace, static) is only
// in the full symbol table of the executable file, which a build keeps and
// a package strips. This reads that table from the file, at the time of a
// fatal report and not before, so that a run that ends well never pays for
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quilmeran::detail {

// Made and used on one thread, the one that writes a fatal report.
class OwnSymbols {
 public:
  // Reads the function symbols of the running executable. A stripped
  // executable, a file that cannot be read or is not the one running, and
  // memory that runs out all leave the table empty.
  OwnSymbols() noexcept;

  // The symbol name (mangled, as the table has it) of the executable's
  // routine whose code holds `address`, or nullptr where none does.
  const char* routine_at(const void* address) const noexcept;

 private:
  struct Routine {
    std::uintptr_t first;  // the routine's first byte in memory
    std::uintptr_t size;
    std::uint32_t name;  // offset of its name in names_
  };
  std::vector<Routine> routines_;
  std::string names_;  // the string table, each name ending in NUL
};

}  // namespace quilmeran::detail
