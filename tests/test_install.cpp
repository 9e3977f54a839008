// Installation and the Debian package, from the build folder under test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

const fs::path BUILD = QUILMERAN_BINARY_DIR;
const fs::path SOURCE = QUILMERAN_SOURCE_DIR;

// Every regular file below root, as a path relative to it.
std::set<std::string> files_below(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

bool is_executable(const fs::path& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) && (st.st_mode & S_IXOTH);
}

std::string gunzipped(const fs::path& file) {
  TempFolder scratch;
  CommandResult r = run_command("gzip -dc " + shell_quoted(file.string()), scratch.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

// The packages, the commands that each installs, and their private modules
// (below the prefix); the Python module's package installs the module
// instead.
struct PackageContents {
  std::string name;
  std::vector<std::string> commands;
  std::vector<std::string> modules;
  bool python_module = false;
};
const PackageContents PROGRAM_PACKAGE = {"quilmeran", {"quilmeran", "quilmeran-report"}, {}};
#ifdef QUILMERAN_GRID_TOOL
const PackageContents GRID_PACKAGE = {
    "quilmeran-grid", {"quilmeran-grid"}, {QUILMERAN_GRID_MODULE_INSTALLED}};
#endif
const PackageContents PYTHON_PACKAGE = {"python3-quilmeran", {}, {}, true};

std::vector<PackageContents> packages_built() {
  std::vector<PackageContents> packages = {PROGRAM_PACKAGE};
#ifdef QUILMERAN_GRID_TOOL
  packages.push_back(GRID_PACKAGE);
#endif
#ifdef QUILMERAN_PYTHON_MODULE
  packages.push_back(PYTHON_PACKAGE);
#endif
  return packages;
}

// The examples that the program's package holds, to try its first run.
const char* const EXAMPLES[] = {"answers.txt",         "grid.txt",
                                "points.txt",          "expected-result.txt",
                                "expected-stdout.txt", "expected-stderr.txt"};

bool has_comment_section(const fs::path& binary) {
  TempFolder scratch;
  CommandResult r = run_command("readelf -S -W " + shell_quoted(binary.string()), scratch.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out.find(" .comment ") != std::string::npos;
}

// Each command with its manual page and completion, its private modules,
// every package's copyright file and changelog, the README and examples in
// the program's package; nothing else (no other library, no test). A
// stripped install (the packages) has no .comment section in its binaries.
// The converter finds its module where it is installed: info reads the
// example grid through it.
void expect_installed_tree(const fs::path& prefix, const std::string& usr,
                           const std::vector<PackageContents>& packages, bool stripped) {
  std::set<std::string> expected;
  TempFolder scratch;
  for (const PackageContents& package : packages) {
    const std::string doc = usr + "share/doc/" + package.name + "/";
    expected.insert({doc + "copyright", doc + "changelog.Debian.gz"});
    EXPECT_NE(slurp(prefix / doc / "copyright").find("Copyright: 2026 The quilmeran developers\n"),
              std::string::npos);
    EXPECT_EQ(gunzipped(prefix / doc / "changelog.Debian.gz"), slurp(SOURCE / "doc" / "changelog"));
    for (const std::string& command : package.commands) {
      const std::string bin = usr + "bin/" + command;
      const std::string man = usr + "share/man/man1/" + command + ".1.gz";
      const std::string completion = usr + "share/bash-completion/completions/" + command;
      expected.insert({bin, man, completion});
      EXPECT_TRUE(is_executable(prefix / bin)) << bin;
      EXPECT_EQ(gunzipped(prefix / man), slurp(SOURCE / "doc" / (command + ".1"))) << man;
      EXPECT_EQ(slurp(prefix / completion), slurp(SOURCE / "completion" / command)) << completion;
      if (stripped && have_program("readelf")) {
        EXPECT_FALSE(has_comment_section(prefix / bin)) << bin;
      }
      CommandResult version =
          run_command(shell_quoted((prefix / bin).string()) + " --version", scratch.path());
      EXPECT_EQ(version.exit_status, 0) << version.err;
      EXPECT_EQ(version.out, command + " " QUILMERAN_VERSION "\n");
    }
    for (const std::string& module : package.modules) {
      expected.insert(usr + module);
      if (stripped && have_program("readelf")) {
        EXPECT_FALSE(has_comment_section(prefix / (usr + module))) << module;
      }
      const fs::path bin = prefix / (usr + "bin/" + package.commands.front());
      CommandResult info = run_command(shell_quoted(bin.string()) + " info " +
                                           shell_quoted((SOURCE / "examples" / "grid.txt").string()),
                                       scratch.path());
      EXPECT_EQ(info.exit_status, 0) << info.err;
      EXPECT_NE(info.out.find("format: text grid\n"), std::string::npos) << info.out;
    }
#ifdef QUILMERAN_PYTHON_MODULE
    if (package.python_module) {
      // The module and its stubs where the distribution's Python looks, and
      // the module imported from there.
      const std::string dir = usr + QUILMERAN_PYTHON_DIR "/";
      expected.insert({dir + QUILMERAN_PYTHON_MODULE_FILE, dir + "quilmeran.pyi"});
      EXPECT_EQ(slurp(prefix / dir / "quilmeran.pyi"), slurp(SOURCE / "python" / "quilmeran.pyi"));
      if (stripped && have_program("readelf")) {
        EXPECT_FALSE(has_comment_section(prefix / dir / QUILMERAN_PYTHON_MODULE_FILE));
      }
      // A module built with the address sanitizer loads only into a Python
      // that has its runtime preloaded, as the module's own tests do.
      if (!ADDRESS_SANITIZER) {
        CommandResult version = run_command(
            "PYTHONPATH=" + shell_quoted((prefix / dir).string()) + " " +
                shell_quoted(QUILMERAN_PYTHON_EXE) +
                " -c 'import quilmeran; print(quilmeran.__file__); print(quilmeran.__version__)'",
            scratch.path());
        EXPECT_EQ(version.exit_status, 0) << version.err;
        EXPECT_EQ(version.out, (prefix / dir / QUILMERAN_PYTHON_MODULE_FILE).string() +
                                   "\n" QUILMERAN_VERSION "\n");
      }
    }
#endif
    if (package.name != PROGRAM_PACKAGE.name) continue;
    expected.insert(doc + "README.md");
    EXPECT_EQ(slurp(prefix / doc / "README.md"), slurp(SOURCE / "README.md"));
    for (const char* example : EXAMPLES) {
      expected.insert(doc + "examples/" + example);
      EXPECT_EQ(slurp(prefix / doc / "examples" / example), slurp(SOURCE / "examples" / example))
          << example;
    }
  }
  EXPECT_EQ(files_below(prefix), expected);
}

TEST(Install, StagingPrefixGetsTheProgramAndItsFiles) {
  TempFolder prefix, scratch;
  CommandResult install =
      run_command(shell_quoted(QUILMERAN_CMAKE) + " --install " + shell_quoted(BUILD.string()) +
                      " --prefix " + shell_quoted(prefix.path().string()),
                  scratch.path());
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
  expect_installed_tree(prefix.path(), "", packages_built(), false);
}

// The packages are made once, by one cpack, for the tests that look at them.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have_program("dpkg-deb")) return;
    folder_ = std::make_unique<TempFolder>();
    TempFolder scratch;
    made_ = run_command(shell_quoted(QUILMERAN_CPACK) + " -G DEB --config " +
                            shell_quoted((BUILD / "CPackConfig.cmake").string()) + " -B " +
                            shell_quoted(folder_->path().string()),
                        scratch.path());
    for (const auto& entry : fs::directory_iterator(folder_->path()))
      if (entry.path().extension() == ".deb") debs_.push_back(entry.path());
    std::sort(debs_.begin(), debs_.end());
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override {
    if (!have_program("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
    ASSERT_EQ(made_.exit_status, 0) << made_.out << made_.err;
    ASSERT_EQ(debs_.size(), packages_built().size());
  }

  // The file of a package, by the name that apt install ./NAME_*.deb expects.
  static std::string deb(const std::string& package) {
    for (const fs::path& file : debs_)
      if (file.filename().string().rfind(package + "_" QUILMERAN_PACKAGE_VERSION "_", 0) == 0)
        return shell_quoted(file.string());
    ADD_FAILURE() << "no package " << package << " of version " QUILMERAN_PACKAGE_VERSION;
    return "/nonexistent";
  }

  static std::string field(const std::string& package, const std::string& name) {
    TempFolder scratch;
    CommandResult r = run_command("dpkg-deb -f " + deb(package) + " " + name, scratch.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }

  static inline std::unique_ptr<TempFolder> folder_;
  static inline CommandResult made_;
  static inline std::vector<fs::path> debs_;
};

TEST_F(Package, EachInstallsItsFilesIntoUsr) {
  // The changelog's first entry is that of the packages' version.
  EXPECT_EQ(slurp(SOURCE / "doc" / "changelog").rfind("quilmeran (" QUILMERAN_PACKAGE_VERSION ") ", 0),
            0u);
  for (const PackageContents& package : packages_built()) {
    EXPECT_EQ(field(package.name, "Package"), package.name + "\n");
    EXPECT_EQ(field(package.name, "Version"), QUILMERAN_PACKAGE_VERSION "\n");
    const std::string maintainer = field(package.name, "Maintainer");
    EXPECT_NE(maintainer, "");
    EXPECT_EQ(maintainer.find("@localhost"), std::string::npos) << maintainer;
    TempFolder scratch, root;
    CommandResult unpack = run_command(
        "dpkg-deb -x " + deb(package.name) + " " + shell_quoted(root.path().string()), scratch.path());
    ASSERT_EQ(unpack.exit_status, 0) << unpack.err;
    expect_installed_tree(root.path(), "usr/", {package}, true);
  }
}

// The program's package pulls in no GDAL (about 150 packages): only the
// converter's package does, with the program's package of its version.
TEST_F(Package, OnlyTheConverterDependsOnGdal) {
  std::string relations;
  for (const char* name : {"Pre-Depends", "Depends", "Recommends"})
    relations += field(PROGRAM_PACKAGE.name, name);
  std::transform(relations.begin(), relations.end(), relations.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_NE(relations.find("libc6"), std::string::npos) << relations;
  EXPECT_EQ(relations.find("gdal"), std::string::npos) << relations;
#ifdef QUILMERAN_GRID_TOOL
  const std::string grid = field(GRID_PACKAGE.name, "Depends");
  EXPECT_NE(grid.find("quilmeran (= " QUILMERAN_PACKAGE_VERSION ")"), std::string::npos) << grid;
  EXPECT_NE(grid.find("libgdal"), std::string::npos) << grid;
#endif
#ifdef QUILMERAN_PYTHON_MODULE
  // The module is built for one minor version of Python, and reads rasters.
  const std::string python = field(PYTHON_PACKAGE.name, "Depends");
  for (const char* needed : {"python3 (>= ", "python3 (<< ", "python3-numpy", "libgdal", "libc6"})
    EXPECT_NE(python.find(needed), std::string::npos) << needed << " in " << python;
  EXPECT_EQ(field(PYTHON_PACKAGE.name, "Section"), "python\n");
#endif
}

// What a distribution checks before it takes a package: no error and no
// warning. Only an optimised build is hardened as the check wants it.
TEST_F(Package, EachPassesLintian) {
  if (!have_program("lintian")) GTEST_SKIP() << "lintian is not installed";
  if (std::string(QUILMERAN_HARDENED_BUILD) != "1")
    GTEST_SKIP() << "a package from a build that is not hardened (Debug, sanitizers)";
  for (const PackageContents& package : packages_built()) {
    TempFolder scratch;
    CommandResult lint =
        run_command("lintian --fail-on error,warning " + deb(package.name), scratch.path());
    EXPECT_EQ(lint.exit_status, 0) << package.name << "\n" << lint.out << lint.err;
    for (const char* kind : {"E: ", "W: "})
      EXPECT_EQ(lint.out.find(kind), std::string::npos) << lint.out;
  }
}

}  // namespace
}  // namespace quilmeran::testing
