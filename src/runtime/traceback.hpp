// The traceback of a fatal report: the return addresses of the active calls,
// taken where the failure happened, and their table as the report shows it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quilmeran {

struct Traceback {
  static constexpr int MAX_FRAMES = 20;
  std::array<void*, MAX_FRAMES> frames{};
  int count = 0;
};

// The active calls, this routine's own the first. Exported and never inlined,
// so that its name heads the table also in a stripped program.
[[gnu::noinline]] Traceback capture_traceback();

// The table: a header, then one line per call with its module, its address
// and its routine. The names are looked up here, long after the calls
// returned: the code stays where it was.
void append_traceback(std::string& text, const Traceback& where);

namespace detail {

// The routine's own name in a demangled symbol, as the traceback's column
// has room for it: without its namespaces and classes, a template's return
// type and the parameters. "a::B::read(int) const" gives "read"; a lambda
// is named by the routine it stands in.
std::string_view own_name(std::string_view symbol);

}  // namespace detail

}  // namespace quilmeran
