// The fatal error report: the catalogue of error numbers and their messages,
// the one failure rule, the report line, the traceback, and the end of the
// run with the error number as exit status.
#include "runtime/fatal_report.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "io/unit.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/own_symbols.hpp"
#include "io/unit_internal.hpp"

namespace quilmeran {

namespace {

using detail::REPORT_PREFIX;

struct CatalogueEntry {
  std::int32_t number;
  std::string_view text;
};

constexpr CatalogueEntry CATALOGUE[] = {
    {ERR_PERMISSION, "permission to access file denied, unit %d, file %s"},
    {ERR_REWIND, "REWIND error, unit %d, file %s"},
    {ERR_RECORD_TOO_LONG, "input record too long, unit %d, file %s"},
    {ERR_END_OF_FILE, "end-of-file during read, unit %d, file %s"},
    {ERR_CLOSE, "CLOSE error, unit %d, file %s"},
    {ERR_FILE_NOT_FOUND, "file not found, unit %d, file %s"},
    {ERR_OPEN_FAILURE, "open failure, unit %d, file %s"},
    {ERR_WRITE, "error during write, unit %d, file %s"},
    {ERR_READ, "error during read, unit %d, file %s"},
    {ERR_NO_MEMORY, "insufficient virtual memory"},
    {ERR_NO_DEVICE, "no such device, unit %d, file %s"},
    {ERR_FILE_NAME, "file name specification error, unit %d, file %s"},
    {ERR_WRITE_READONLY, "write to READONLY file, unit %d, file %s"},
    {ERR_SYNTAX, "list-directed I/O syntax error, unit %d, file %s"},
    {ERR_INPUT_CONVERSION, "input conversion error, unit %d, file %s"},
    {ERR_RECORD_OVERFLOW, "output statement overflows record, unit %d, file %s"},
    {ERR_CONSOLE_EVENT, "program aborting due to %s event"},
};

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

// The traceback of a severe report: a header, then one line per active call.
void append_traceback(std::string& text) {
  append_column(text, "Image", 19);
  append_column(text, "PC", 10);
  append_column(text, "Routine", 19);
  append_column(text, "Line", 12);
  append_column(text, "Source", 19);
  text += '\n';
  constexpr int MAX_FRAMES = 20;
  void* frames[MAX_FRAMES];
  int count = ::backtrace(frames, MAX_FRAMES);
  std::optional<detail::OwnSymbols> own;
  for (int i = 0; i < count; ++i) {
    std::string_view module = "Unknown";
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(frames[i]);
    Dl_info info;
    if (::dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr) {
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
    append_routine(text, frames[i], 17, own);
    text.append("     Unknown  Unknown\n");
  }
}

detail::FatalHook fatal_hook = nullptr;
bool traceback_shown = true;

// The exit status after a severe report. The error's own code is
// hexadecimal C0000000 plus its number, but a process here ends with 8 bits
// of status: the low byte of that code is kept, which is the error number
// itself for every number of the catalogue (all below 256), so a script
// reads 29 for "file not found" as the report says.
[[noreturn]] void exit_after_report(std::int32_t error) { ::_exit(error & 0xFF); }

// The severe report of every fatal failure: the platform line where there
// is a reason for it, the report line with its message, the traceback; then
// every unit is closed and the run ends with the error number.
[[noreturn]] void report_severe(std::int32_t error, std::string_view message,
                                std::string_view reason) {
  std::string text;
  if (!reason.empty()) text.append(REPORT_PREFIX).append(": ").append(reason).append("\n");
  text.append(REPORT_PREFIX).append(": severe (").append(std::to_string(error)).append("): ");
  text.append(message).append("\n");
  if (traceback_shown) append_traceback(text);
  detail::write_error_stream(text, true);
  detail::close_all_units();
  exit_after_report(error);
}

}  // namespace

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

std::string detail::expand_message(std::string_view text, std::int32_t number,
                                   std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out += std::to_string(number);
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += name;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view error_message(std::int32_t number) {
  for (const CatalogueEntry& e : CATALOGUE)
    if (e.number == number) return e.text;
  return "unknown error %d, unit %d, file %s";
}

std::string unit_error_text(std::int32_t number, const Unit& u) {
  return detail::expand_message(error_message(number), u.number, u.file_name);
}

IoStatus fail_io(Unit& u, IoStatus status, int platform_code, StatusMode mode) {
  if (mode == StatusMode::ReturnStatus) {
    // Kept for a caller that reports the failure itself; the next failure
    // handed back replaces it.
    u.platform_error = platform_code;
    return status;
  }
  report_fatal(u, reported_error(status), platform_code);
}

// Each form calls report_severe itself: the traceback names report_fatal once.
void report_fatal(Unit& u, std::int32_t error, int platform_code) {
  const int code = platform_code != 0 ? platform_code : u.platform_error;
  u.platform_error = 0;
  if (fatal_hook != nullptr) fatal_hook(error);
  report_severe(error, unit_error_text(error, u),
                code != 0 ? std::string_view(std::strerror(code)) : std::string_view());
}

void report_fatal(Unit& u, std::int32_t error, std::string_view reason) {
  u.platform_error = 0;
  if (fatal_hook != nullptr) fatal_hook(error);
  report_severe(error, unit_error_text(error, u), reason);
}

void report_error(std::int32_t error) {
  if (fatal_hook != nullptr) fatal_hook(error);
  report_severe(error, error_message(error), {});
}

void detail::set_fatal_hook(FatalHook hook) { fatal_hook = hook; }

void show_traceback(bool shown) { traceback_shown = shown; }

void write_report_line(std::string_view text) {
  std::string line(REPORT_PREFIX);
  line.append(": ").append(text).append("\n");
  detail::write_error_stream(line, false);
}

}  // namespace quilmeran
