// The layers of the library depend one way: numbers at the bottom, the
// runtime above it, io above both, and the program's and the companions'
// folders above those. A wrong include is caught here, before it becomes a
// habit: every folder of the sources has its rule, and every system header
// that the sources include is known, with the layers that may use it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = QUILMERAN_SOURCE_DIR;

struct Include {
  std::string file;    // relative to the root
  std::string header;  // as written between the quotes or brackets
  bool system;
};

std::vector<Include> includes_under(const std::vector<std::string>& folders) {
  static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> found;
  for (const std::string& folder : folders) {
    if (!fs::exists(ROOT / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(ROOT / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".hpp") continue;
      std::ifstream in(entry.path());
      std::smatch m;
      for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, directive))
          found.push_back({fs::relative(entry.path(), ROOT).string(), m[2], m[1] == "<"});
    }
  }
  return found;
}

// What a system header gives, and so who may include it.
enum class Kind {
  Language,  // the language and its library without files or threads: any layer
  Threads,   // threads and atomics: not the numbers
  Files,     // streams on files, the file system: not the numbers
  System,    // the operating system and the compiler's run time: the runtime and io
             // in the core, the companions' libraries and the mains above it
  Gdal,      // the converter's alone
  Python,    // the Python module's alone
};

const std::map<std::string, Kind>& system_headers() {
  static const std::map<std::string, Kind> headers = [] {
    std::map<std::string, Kind> h;
    for (const char* name :
         {"algorithm", "array", "bit", "cassert", "cctype", "cerrno", "cfenv", "cfloat",
          "charconv", "chrono", "climits", "cmath", "cstddef", "cstdint", "cstdlib", "cstring",
          "ctime", "emmintrin.h", "exception", "functional", "initializer_list", "iosfwd",
          "iterator", "limits", "memory", "new", "numbers", "optional", "ostream", "span",
          "stdexcept", "streambuf", "string", "string_view", "system_error", "type_traits",
          "utility", "vector"})
      h[name] = Kind::Language;
    for (const char* name : {"atomic", "condition_variable", "mutex", "thread"})
      h[name] = Kind::Threads;
    for (const char* name : {"cstdio", "filesystem", "fstream"}) h[name] = Kind::Files;
    for (const char* name :
         {"csignal", "cxxabi.h", "dirent.h", "dlfcn.h", "elf.h", "execinfo.h", "fcntl.h",
          "getopt.h", "link.h", "sched.h", "signal.h", "sys/file.h", "sys/ioctl.h", "sys/mman.h",
          "sys/random.h", "sys/stat.h", "sys/statvfs.h", "sys/syscall.h", "sys/sysinfo.h",
          "sys/xattr.h", "unistd.h"})
      h[name] = Kind::System;
    for (const char* name : {"cpl_conv.h", "cpl_error.h", "gdal.h", "gdal_priv.h",
                             "ogr_spatialref.h"})
      h[name] = Kind::Gdal;
    for (const char* name : {"pybind11/numpy.h", "pybind11/pybind11.h"}) h[name] = Kind::Python;
    return h;
  }();
  return headers;
}

// The rule of one folder (or one file) of the sources: the project's folders
// it may include ("" for a header beside it, named without a folder) and the
// kinds of system header it may use.
struct Rule {
  std::string path;  // a folder, ending in '/', or a file
  std::vector<std::string> may_include;
  std::set<Kind> kinds;
};

const std::vector<Rule>& rules() {
  using enum Kind;
  const std::vector<std::string> core = {"numbers/", "runtime/", "io/", "grid/", "app/"};
  auto with = [](std::vector<std::string> folders, std::vector<std::string> more) {
    folders.insert(folders.end(), more.begin(), more.end());
    return folders;
  };
  static const std::vector<Rule> table = {
      {"src/numbers/", {"numbers/"}, {Language}},
      {"src/runtime/", {"numbers/", "runtime/"}, {Language, Threads, Files, System}},
      {"src/io/", {"numbers/", "runtime/", "io/"}, {Language, Threads, Files, System}},
      // The grid and the comparison run leave the system to the layers below.
      {"src/grid/", {"numbers/", "runtime/", "io/", "grid/"}, {Language, Threads, Files}},
      {"src/app/", core, {Language, Threads, Files}},
      // The companions' libraries over the core, each its own: neither uses
      // the other, and no library reaches the mains' folder.
      {"src/report/", with(core, {"report/"}), {Language, Threads, Files, System}},
      {"src/gridconv/", with(core, {"gridconv/"}), {Language, Threads, Files, System, Gdal}},
      // The program links neither companion's library.
      {"tools/quilmeran.cpp", with(core, {""}), {Language, Threads, Files, System}},
      {"tools/quilmeran-report.cpp", with(core, {"report/", ""}),
       {Language, Threads, Files, System}},
      {"tools/quilmeran-grid.cpp", with(core, {"gridconv/", ""}),
       {Language, Threads, Files, System}},
      {"tools/", with(core, {""}), {Language, Threads, Files, System}},
      // The Python module over the libraries (and its own headers beside
      // it), never the mains.
      {"python/", with(core, {"report/", "gridconv/", ""}),
       {Language, Threads, Files, System, Python}},
  };
  return table;
}

// The most particular rule for a file: a file's own before its folder's.
const Rule* rule_for(const std::string& file) {
  for (const Rule& rule : rules())
    if (rule.path.ends_with('/') ? file.starts_with(rule.path) : file == rule.path) return &rule;
  return nullptr;
}

// What is wrong with one include of the sources; empty when nothing is.
std::string broken_rule(const Include& inc) {
  const Rule* rule = rule_for(inc.file);
  if (rule == nullptr) return inc.file + ": a folder without a rule";
  if (!inc.system) {
    const std::size_t slash = inc.header.find('/');
    const std::string folder = slash == std::string::npos ? "" : inc.header.substr(0, slash + 1);
    for (const std::string& allowed : rule->may_include)
      if (folder == allowed) return {};
    return inc.file + " includes \"" + inc.header + "\"";
  }
  const auto known = system_headers().find(inc.header);
  if (known == system_headers().end())
    return inc.file + " includes <" + inc.header + ">, which this test does not know";
  if (!rule->kinds.contains(known->second)) return inc.file + " includes <" + inc.header + ">";
  return {};
}

TEST(Layers, IncludesGoOneWay) {
  const std::vector<Include> sources = includes_under({"src", "tools", "python"});
  ASSERT_FALSE(sources.empty());
  for (const Include& inc : sources) {
    const std::string broken = broken_rule(inc);
    EXPECT_TRUE(broken.empty()) << broken;
  }
  // Every folder of the library has its rule.
  for (const auto& entry : fs::directory_iterator(ROOT / "src"))
    if (entry.is_directory()) {
      const std::string folder = "src/" + entry.path().filename().string() + "/";
      EXPECT_TRUE(rule_for(folder + "x.cpp") != nullptr) << folder << " has no rule";
    }
  // The tests, benchmarks and fuzz targets may include anything but GDAL,
  // which only the converter's own use.
  for (const Include& inc : includes_under({"tests", "bench", "fuzz"})) {
    const auto known = system_headers().find(inc.header);
    if (!inc.system || known == system_headers().end() || known->second != Kind::Gdal) continue;
    EXPECT_TRUE(inc.file.find("gridconv") != std::string::npos ||
                inc.file.find("grid_convert") != std::string::npos)
        << inc.file << " includes " << inc.header;
  }
}

// The rules themselves catch what they are for: one row for each way of
// breaking them.
TEST(Layers, EachRuleCatchesItsBreak) {
  const struct {
    Include include;
    bool broken;
  } cases[] = {
      {{"src/app/point_loop.cpp", "sched.h", true}, true},     // the system from app
      {{"src/grid/grid.cpp", "unistd.h", true}, true},
      {{"src/numbers/decimal.cpp", "thread", true}, true},     // threads in the numbers
      {{"src/numbers/decimal.cpp", "fstream", true}, true},
      {{"src/io/unit.cpp", "app/dialogue.hpp", false}, true},  // an arrow back up
      {{"src/report/html_page.cpp", "gridconv/raster_grid.hpp", false}, true},
      {{"src/report/html_page.cpp", "gdal.h", true}, true},
      {{"src/app/dialogue.cpp", "command_line.hpp", false}, true},  // the mains' folder
      {{"tools/quilmeran.cpp", "report/report_run.hpp", false}, true},
      {{"src/io/unit.cpp", "no_such_header.h", true}, true},   // unknown to the table
      {{"src/textio/old.cpp", "string", true}, true},          // a folder without a rule
      {{"src/app/dialogue.cpp", "pybind11/pybind11.h", true}, true},  // the module's alone
      {{"python/run_function.cpp", "bindings.hpp", false}, false},          // its own header
      {{"python/run_function.cpp", "tools/command_line.hpp", false}, true},  // never the mains
      {{"python/run_function.cpp", "pybind11/numpy.h", true}, false},
      {{"src/runtime/run_environment.cpp", "sched.h", true}, false},
      {{"src/app/point_loop.cpp", "runtime/thread_pool.hpp", false}, false},
      {{"tools/quilmeran-grid.cpp", "gridconv/to_text.hpp", false}, false},
      {{"tools/quilmeran.cpp", "command_line.hpp", false}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!broken_rule(c.include).empty(), c.broken) << c.include.file << " " << c.include.header;
}

}  // namespace
}  // namespace quilmeran::testing
