// The traceback: the calls taken where a failure happened, their modules,
// addresses and routine names.
#include "runtime/traceback.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/own_symbols.hpp"

namespace quilmeran {

namespace {

// Appends text left-aligned in a column of `width`, cut to it.
void append_column(std::string& line, std::string_view text, std::size_t width) {
  text = text.substr(0, width);
  line.append(text);
  line.append(width - text.size(), ' ');
}

// The name of the exported routine holding `call`, from the dynamic
// symbols, or nullptr. A symbol counts only when the address lies within its
// size, so that a routine without a dynamic symbol of its own (one local to
// its file: the dynamic symbols hold only the exported ones) is not given
// the name of the routine before it.
const char* exported_routine(const void* call) {
  Dl_info info;
  void* entry = nullptr;  // the symbol's table entry
  if (::dladdr1(call, &info, &entry, RTLD_DL_SYMENT) == 0 || info.dli_sname == nullptr ||
      info.dli_saddr == nullptr || entry == nullptr)
    return nullptr;
  const auto* const symbol = static_cast<const ElfW(Sym)*>(entry);
  const auto at = reinterpret_cast<std::uintptr_t>(call);
  const auto first = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
  return at < first || at - first >= symbol->st_size ? nullptr : info.dli_sname;
}

// Appends, in a column of `width`, the name of the routine holding a return
// address, or "Unknown". The address is that of the instruction after the
// call, which lies past the routine's end when the call is its last
// instruction (a call that never returns): the byte before it is looked up.
// A routine that the program does not export is looked up in its own symbol
// table, read at the first such routine.
void append_routine(std::string& line, void* return_address, std::size_t width,
                    std::optional<detail::OwnSymbols>& own) {
  const void* const call = static_cast<const char*>(return_address) - 1;
  const char* symbol = exported_routine(call);
  if (symbol == nullptr) {
    if (!own) own.emplace();
    symbol = own->routine_at(call);
  }
  if (symbol == nullptr) {
    append_column(line, "Unknown", width);
    return;
  }
  int status = 0;
  char* const demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  // A C name (main, the C library's own) is no mangled name and stands as it
  // is; so does a name that finds no memory to be demangled in.
  const std::string_view name = detail::own_name(demangled != nullptr ? demangled : symbol);
  append_column(line, name.empty() ? "Unknown" : name, width);
  std::free(demangled);
}

}  // namespace

Traceback capture_traceback() {
  Traceback where;
  where.count = ::backtrace(where.frames.data(), Traceback::MAX_FRAMES);
  return where;
}

void append_traceback(std::string& text, const Traceback& where) {
  append_column(text, "Image", 19);
  append_column(text, "PC", 10);
  append_column(text, "Routine", 19);
  append_column(text, "Line", 12);
  append_column(text, "Source", 19);
  text += '\n';
  std::optional<detail::OwnSymbols> own;
  for (int i = 0; i < where.count; ++i) {
    void* const frame = where.frames[i];
    std::string_view module = "Unknown";
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(frame);
    Dl_info info;
    if (::dladdr(frame, &info) != 0 && info.dli_fname != nullptr) {
      module = info.dli_fname;
      if (std::size_t slash = module.rfind('/'); slash != std::string_view::npos)
        module.remove_prefix(slash + 1);
      offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    // module(17)  PC as 8 hex digits  routine(17)  line right-aligned(10)  source;
    // the program carries no line numbers or source names.
    char pc[9];
    std::snprintf(pc, sizeof pc, "%08X", static_cast<unsigned>(offset & 0xFFFFFFFFu));
    append_column(text, module, 17);
    text.append("  ").append(pc).append("  ");
    append_routine(text, frame, 17, own);
    text.append("     Unknown  Unknown\n");
  }
}

std::string_view detail::own_name(std::string_view symbol) {
  constexpr std::string_view ANONYMOUS = "(anonymous namespace)";
  constexpr std::string_view OPERATOR = "operator";
  std::size_t start = 0;
  int depth = 0;  // of (), <>, {} and [] around the character
  for (std::size_t i = 0; i < symbol.size(); ++i) {
    const std::string_view rest = symbol.substr(i);
    if (depth == 0 && rest.starts_with(ANONYMOUS)) {
      i += ANONYMOUS.size() - 1;
    } else if (depth == 0 && rest.starts_with(OPERATOR)) {
      // operator(), operator< and the like: the name runs to the parameters
      // that follow the operator's own characters.
      const std::size_t skip = rest.starts_with("operator()") ? 2 : 0;
      const std::size_t open = symbol.find('(', i + OPERATOR.size() + skip);
      return open == std::string_view::npos ? symbol.substr(start)
                                            : symbol.substr(start, open - start);
    } else if (symbol[i] == '(' && depth == 0) {
      return symbol.substr(start, i - start);
    } else if (std::string_view("(<{[").find(symbol[i]) != std::string_view::npos) {
      ++depth;
    } else if (std::string_view(")>}]").find(symbol[i]) != std::string_view::npos) {
      if (depth > 0) --depth;
    } else if (depth == 0 && rest.starts_with("::")) {
      start = i + 2;
      ++i;
    } else if (depth == 0 && symbol[i] == ' ') {
      start = i + 1;
    }
  }
  return symbol.substr(start);
}

}  // namespace quilmeran
