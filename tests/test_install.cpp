// Installation and the Debian package, from the build folder under test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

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

// The program and its manual page, nothing else (no library, no test);
// quilmeran-grid and its page beside them where it is built.
void expect_installed_tree(const fs::path& prefix, const std::string& bin,
                           const std::string& man) {
  std::set<std::string> expected = {bin, man};
#ifdef QUILMERAN_GRID_TOOL
  const std::string grid_bin = bin + "-grid";
  const std::string grid_man = fs::path(man).replace_filename("quilmeran-grid.1").string();
  expected.insert({grid_bin, grid_man});
  EXPECT_TRUE(is_executable(prefix / grid_bin));
  EXPECT_EQ(slurp(prefix / grid_man), slurp(SOURCE / "doc" / "quilmeran-grid.1"));
#endif
  EXPECT_EQ(files_below(prefix), expected);
  EXPECT_TRUE(is_executable(prefix / bin));
  EXPECT_EQ(slurp(prefix / man), slurp(SOURCE / "doc" / "quilmeran.1"));
  TempFolder scratch;
  CommandResult version = run_command(shell_quoted((prefix / bin).string()) + " --version",
                                      scratch.path());
  EXPECT_EQ(version.exit_status, 0) << version.err;
  EXPECT_EQ(version.out, "quilmeran " QUILMERAN_VERSION "\n");
}

TEST(Install, StagingPrefixGetsTheProgramAndTheManualPage) {
  TempFolder prefix, scratch;
  CommandResult install =
      run_command(shell_quoted(QUILMERAN_CMAKE) + " --install " + shell_quoted(BUILD.string()) +
                      " --prefix " + shell_quoted(prefix.path().string()),
                  scratch.path());
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
  expect_installed_tree(prefix.path(), "bin/quilmeran", "share/man/man1/quilmeran.1");
}

TEST(Install, DebianPackageInstallsIntoUsr) {
  if (!have_program("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
  TempFolder packages, scratch, root;
  CommandResult cpack = run_command(
      shell_quoted(QUILMERAN_CPACK) + " -G DEB --config " +
          shell_quoted((BUILD / "CPackConfig.cmake").string()) + " -B " +
          shell_quoted(packages.path().string()),
      scratch.path());
  ASSERT_EQ(cpack.exit_status, 0) << cpack.out << cpack.err;

  std::vector<fs::path> debs;
  for (const auto& entry : fs::directory_iterator(packages.path()))
    if (entry.path().extension() == ".deb") debs.push_back(entry.path());
  ASSERT_EQ(debs.size(), 1u);
  // The name that the README's apt install ./quilmeran_*.deb expects.
  EXPECT_EQ(debs[0].filename().string().rfind("quilmeran_" QUILMERAN_VERSION "_", 0), 0u)
      << debs[0];
  const std::string deb = shell_quoted(debs[0].string());

  CommandResult fields = run_command("dpkg-deb -f " + deb + " Package Version Maintainer Depends",
                                     scratch.path());
  ASSERT_EQ(fields.exit_status, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: quilmeran\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: " QUILMERAN_VERSION "\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Maintainer: "), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;
#ifdef QUILMERAN_GRID_TOOL
  EXPECT_NE(fields.out.find("libgdal"), std::string::npos) << fields.out;
#endif

  CommandResult unpack =
      run_command("dpkg-deb -x " + deb + " " + shell_quoted(root.path().string()), scratch.path());
  ASSERT_EQ(unpack.exit_status, 0) << unpack.err;
  expect_installed_tree(root.path(), "usr/bin/quilmeran", "usr/share/man/man1/quilmeran.1");
}

}  // namespace
}  // namespace quilmeran::testing
