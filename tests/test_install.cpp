// Installation and the Debian package, from the build folder under test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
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

std::string gunzipped(const fs::path& file) {
  TempFolder scratch;
  CommandResult r = run_command("gzip -dc " + shell_quoted(file.string()), scratch.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

// The program and the report command, their manual pages, the completion,
// the licence and the changelog, and quilmeran-grid with its page where it is
// built; nothing else (no library, no test).
void expect_installed_tree(const fs::path& prefix, const std::string& usr) {
  const std::string bin = usr + "bin/quilmeran";
  const std::string man = usr + "share/man/man1/quilmeran.1.gz";
  const std::string completion = usr + "share/bash-completion/completions/quilmeran";
  const std::string doc = usr + "share/doc/quilmeran/";
  const std::string report_bin = usr + "bin/quilmeran-report";
  const std::string report_man = usr + "share/man/man1/quilmeran-report.1.gz";
  std::set<std::string> expected = {bin,        man,        report_bin,           report_man,
                                    completion, doc + "copyright", doc + "changelog.gz"};
#ifdef QUILMERAN_GRID_TOOL
  const std::string grid_bin = usr + "bin/quilmeran-grid";
  const std::string grid_man = usr + "share/man/man1/quilmeran-grid.1.gz";
  expected.insert({grid_bin, grid_man});
  EXPECT_TRUE(is_executable(prefix / grid_bin));
  EXPECT_EQ(gunzipped(prefix / grid_man), slurp(SOURCE / "doc" / "quilmeran-grid.1"));
#endif
  EXPECT_EQ(files_below(prefix), expected);
  EXPECT_TRUE(is_executable(prefix / bin));
  EXPECT_TRUE(is_executable(prefix / report_bin));
  EXPECT_EQ(gunzipped(prefix / man), slurp(SOURCE / "doc" / "quilmeran.1"));
  EXPECT_EQ(gunzipped(prefix / report_man), slurp(SOURCE / "doc" / "quilmeran-report.1"));
  EXPECT_EQ(slurp(prefix / completion), slurp(SOURCE / "completion" / "quilmeran.bash"));
  EXPECT_NE(slurp(prefix / doc / "copyright").find("Copyright: 2026 The quilmeran developers\n"),
            std::string::npos);
  EXPECT_EQ(gunzipped(prefix / doc / "changelog.gz"), slurp(SOURCE / "doc" / "changelog"));
  TempFolder scratch;
  CommandResult version = run_command(shell_quoted((prefix / bin).string()) + " --version",
                                      scratch.path());
  EXPECT_EQ(version.exit_status, 0) << version.err;
  EXPECT_EQ(version.out, "quilmeran " QUILMERAN_VERSION "\n");
}

TEST(Install, StagingPrefixGetsTheProgramAndItsFiles) {
  TempFolder prefix, scratch;
  CommandResult install =
      run_command(shell_quoted(QUILMERAN_CMAKE) + " --install " + shell_quoted(BUILD.string()) +
                      " --prefix " + shell_quoted(prefix.path().string()),
                  scratch.path());
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
  expect_installed_tree(prefix.path(), "");
}

// The package is made once for the tests that look at it.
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
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override {
    if (!have_program("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
    ASSERT_EQ(made_.exit_status, 0) << made_.out << made_.err;
    ASSERT_EQ(debs_.size(), 1u);
  }

  static std::string deb() { return shell_quoted(debs_[0].string()); }

  static inline std::unique_ptr<TempFolder> folder_;
  static inline CommandResult made_;
  static inline std::vector<fs::path> debs_;
};

TEST_F(Package, InstallsIntoUsr) {
  // The name that the README's apt install ./quilmeran_*.deb expects.
  EXPECT_EQ(debs_[0].filename().string().rfind("quilmeran_" QUILMERAN_VERSION "_", 0), 0u)
      << debs_[0];
  TempFolder scratch, root;
  CommandResult fields = run_command("dpkg-deb -f " + deb() + " Package Version Maintainer Depends",
                                     scratch.path());
  ASSERT_EQ(fields.exit_status, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: quilmeran\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: " QUILMERAN_VERSION "\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Maintainer: "), std::string::npos) << fields.out;
  EXPECT_EQ(fields.out.find("@localhost"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;
#ifdef QUILMERAN_GRID_TOOL
  EXPECT_NE(fields.out.find("libgdal"), std::string::npos) << fields.out;
#endif

  CommandResult unpack =
      run_command("dpkg-deb -x " + deb() + " " + shell_quoted(root.path().string()), scratch.path());
  ASSERT_EQ(unpack.exit_status, 0) << unpack.err;
  expect_installed_tree(root.path(), "usr/");
}

// What a distribution checks before it takes a package: no error and no
// warning. Only an optimised build is hardened as the check wants it.
TEST_F(Package, PassesLintian) {
  if (!have_program("lintian")) GTEST_SKIP() << "lintian is not installed";
  if (std::string(QUILMERAN_HARDENED_BUILD) != "1")
    GTEST_SKIP() << "a package from a build that is not hardened (Debug, sanitizers)";
  TempFolder scratch;
  CommandResult lint = run_command("lintian --fail-on error,warning " + deb(), scratch.path());
  EXPECT_EQ(lint.exit_status, 0) << lint.out << lint.err;
  for (const char* kind : {"E: ", "W: "})
    EXPECT_EQ(lint.out.find(kind), std::string::npos) << lint.out;
}

}  // namespace
}  // namespace quilmeran::testing
