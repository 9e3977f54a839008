// The companions' one writer of outputs, unit by unit: whole or nothing,
// and the private folder of writers that make side files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "output_checks.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"
#include "io/output_file.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

// Both halves start from an existing out.txt, so a lost or half-written target would show. The
// uncommitted writer must leave "old\n" and the committed one must replace it with "new\n".
TEST(OutputFile, AppearsWholeOnCommitAndNotAtAllWithout) {
  TempFolder folder;
  const std::string out = folder.write("out.txt", "old\n").string();
  {
    OutputFile file(out);
    file.write("half");
    // The bytes wait in a temporary in the target's own folder, and leaving the scope without a
    // commit has to remove it.
    EXPECT_NE(temporaries_in(folder.path()), "");
  }  // a failure half way: no commit
  EXPECT_EQ(folder.read("out.txt"), "old\n");
  EXPECT_EQ(temporaries_in(folder.path()), "");
  {
    OutputFile file(out);
    EXPECT_FALSE(file.in_place());
    EXPECT_GT(file.free_bytes(), 0);
    file.write("new\n");
    file.commit();
  }
  EXPECT_EQ(folder.read("out.txt"), "new\n");
  EXPECT_EQ(temporaries_in(folder.path()), "");
  // A missing parent folder and a target that is itself a folder are both refused at construction,
  // before anything is written.
  EXPECT_THROW(OutputFile((folder.path() / "no-folder/out.txt").string()), CommandFailure);
  EXPECT_THROW(OutputFile(folder.path().string()), CommandFailure);
}

TEST(OutputFolder, MovesSideFilesBesideAndRefusesThemInPlace) {
  TempFolder folder;
  const std::string out = (folder.path() / "grid.img").string();
  {
    OutputFolder output(out);
    EXPECT_FALSE(output.in_place());
    std::ofstream(output.scratch_path()) << "raster";
    std::ofstream(output.scratch_path() + ".hdr") << "header";
    output.commit();
  }
  EXPECT_EQ(folder.read("grid.img"), "raster");
  EXPECT_EQ(folder.read("grid.img.hdr"), "header");
  EXPECT_EQ(temporaries_in(folder.path()), "");

  // TMPDIR points at this folder during the pipe cases, so the check for leftover temporaries at
  // the end also covers scratch files made there.
  ASSERT_EQ(::mkfifo((folder.path() / "p").c_str(), 0600), 0);
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  {
    OutputFolder output((folder.path() / "p").string(), "tif");
    EXPECT_TRUE(output.in_place());
    EXPECT_TRUE(output.scratch_path().ends_with("/p.tif")) << output.scratch_path();
    std::ofstream(output.scratch_path()) << "raster";
    std::ofstream(output.scratch_path() + ".aux.xml") << "side";
    // A pipe has no place beside it for the .aux.xml file. No reader is attached yet, so a commit
    // that first opened the pipe for blocking writes would hang here.
    EXPECT_THROW(output.commit(), CommandFailure);
  }
  {
    OutputFolder output((folder.path() / "p").string());
    std::ofstream(output.scratch_path()) << "raster";
    // The reader must exist before the commit, because a blocking open of a FIFO for writing waits
    // for one.
    FifoReader reader(folder.path() / "p");
    output.commit();
    EXPECT_EQ(reader.bytes(), "raster");
  }
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temporaries_in(folder.path()), "");
  // Still a FIFO: the bytes went through it, and no regular file was renamed over it.
  EXPECT_EQ(type_of(folder.path() / "p"), "fifo");
}

TEST(SameFile, ThroughSymbolicAndHardLinks) {
  TempFolder folder;
  const fs::path a = folder.write("a", "x");
  fs::create_symlink("a", folder.path() / "sym");
  fs::create_hard_link(a, folder.path() / "hard");
  // Same content as a but a separate file, so comparing contents would wrongly match.
  folder.write("b", "x");
  EXPECT_TRUE(same_file(a.string(), (folder.path() / "sym").string()));
  EXPECT_TRUE(same_file(a.string(), (folder.path() / "hard").string()));
  EXPECT_FALSE(same_file(a.string(), (folder.path() / "b").string()));
  // A path that does not exist compares as different and does not throw.
  EXPECT_FALSE(same_file(a.string(), (folder.path() / "none").string()));
}

}  // namespace
}  // namespace quilmeran::testing
