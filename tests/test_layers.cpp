// The layers of the library depend one way: numbers at the bottom, the
// runtime above it, io above both, and the program's and the companions'
// folders above those. A wrong include is caught here, before it becomes a
// habit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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

bool starts_with_any(const std::string& text, const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}

TEST(Layers, IncludesGoOneWay) {
  // The operating system's headers that pure number code never needs; the
  // grid and the comparison run leave the system calls to the layers below.
  const std::vector<std::string> os_headers = {"unistd.h", "fcntl.h", "sys/", "dlfcn.h",
                                               "execinfo.h", "thread", "mutex", "csignal"};
  const std::vector<std::string> system_calls = {"unistd.h", "fcntl.h", "sys/", "dlfcn.h",
                                                 "execinfo.h", "csignal", "signal.h"};
  const std::vector<std::string> none;
  const std::vector<std::string> core = {"numbers/", "runtime/", "io/", "grid/", "app/"};
  const struct {
    std::string folder;
    std::vector<std::string> may_include;  // the project's folders
    const std::vector<std::string>& refused;  // system headers it may not include
  } layers[] = {
      {"src/numbers/", {"numbers/"}, os_headers},
      {"src/runtime/", {"numbers/", "runtime/"}, none},
      {"src/io/", {"numbers/", "runtime/", "io/"}, none},
      {"src/grid/", {"numbers/", "runtime/", "io/", "grid/"}, system_calls},
      {"src/app/", core, system_calls},
      // The companions' libraries over the core, each its own: neither uses
      // the other, and no library reaches the mains' folder.
      {"src/report/", {"numbers/", "runtime/", "io/", "grid/", "app/", "report/"}, none},
      {"src/gridconv/", {"numbers/", "runtime/", "io/", "grid/", "app/", "gridconv/"}, none},
      // The Python module over the libraries (and its own headers beside
      // it), never the mains.
      {"python/",
       {"numbers/", "runtime/", "io/", "grid/", "app/", "report/", "gridconv/", "bindings.hpp",
        "array_args.hpp", "library_failure.hpp"},
       none},
  };
  const std::vector<Include> all =
      includes_under({"src", "tools", "tests", "bench", "fuzz", "python"});
  ASSERT_FALSE(all.empty());
  for (const Include& inc : all) {
    EXPECT_FALSE(inc.header.starts_with("textio/")) << inc.file << " includes " << inc.header;
    for (const auto& layer : layers) {
      if (!inc.file.starts_with(layer.folder)) continue;
      if (inc.system) {
        EXPECT_FALSE(starts_with_any(inc.header, layer.refused))
            << inc.file << " includes <" << inc.header << ">";
      } else {
        EXPECT_TRUE(starts_with_any(inc.header, layer.may_include))
            << inc.file << " includes \"" << inc.header << "\"";
      }
    }
    // GDAL is the converter's alone.
    if (inc.system && (inc.header.starts_with("gdal") || inc.header.starts_with("cpl_"))) {
      EXPECT_TRUE(inc.file.find("gridconv") != std::string::npos ||
                  inc.file.find("grid_convert") != std::string::npos)
          << inc.file << " includes " << inc.header;
    }
  }
}

}  // namespace
}  // namespace quilmeran::testing
