// quilmeran-report's page as an output that never destroys: every kind of
// page path, and every way the run can fail, through the real executable on
// real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "output_checks.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

// The root of the source tree, defined by the build; the example result file is copied from there,
// so the test does not depend on the folder it is started in.
const fs::path SOURCE = QUILMERAN_SOURCE_DIR;
// Stands in old.html before each row runs. It is no page in the sense of is_page, so a row that
// expects a new page cannot pass on the old one left in place.
const std::string OLD_PAGE = "an older page\n";

// What a page holds from its first byte to its last.
bool is_page(const std::string& bytes) {
  // With 0 as the last position to try, rfind matches only at the very start. Asking for the
  // closing tag as well makes a page that was cut off part-way fail, as an empty one does.
  return bytes.rfind("<!DOCTYPE html>", 0) == 0 && bytes.find("</html>") != std::string::npos;
}

// The address sanitizer cannot start under an address space limit, and its
// operator new ends the process where memory runs out instead of throwing.
std::string memory_rows_cannot_run() {
  // Follows the convention of Row::set_up: a reason means the row is passed over, "" means it can
  // run.
  return ADDRESS_SANITIZER ? "no memory limit under the address sanitizer" : "";
}

// A limit on the memory of a reader that would read without end, where
// the sanitizer lets one be set.
std::string memory_cap() { return ADDRESS_SANITIZER ? "" : "ulimit -v 1048576; "; }

// One case of the test below: set_up prepares a fresh folder, command runs in it, then status,
// first_error and after are checked. The rows are aggregates, so the order of the fields is the
// order of the values in each of them.
struct Row {
  const char* name;
  // Makes what the row needs beside r.txt (the example's result file) and
  // old.html; returns why the row cannot run here, or "".
  std::function<std::string(const fs::path&)> set_up;
  // Names files relative to the row's folder.
  std::string command;  // for sh, $R being the report command
  int status;
  std::string first_error;  // the start of standard error's first line; "" for none
  AfterOutput after;  // what must hold afterwards
  bool locked = false;  // a run holds r.txt as it holds its result file
};

void page_at(const fs::path& file) { EXPECT_TRUE(is_page(slurp(file))) << file; }

const Row ROWS[] = {
    {"a device node is written into, never replaced",
     [](const fs::path& d) { return make_null_device(d / "null"); }, "$R r.txt -o null", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // A page renamed over the path would have left a regular file here.
       EXPECT_EQ(type_of(d / "null"), "device");
     }},
    {"a FIFO gets the page and stays a FIFO",
     [](const fs::path& d) { return ::mkfifo((d / "p").c_str(), 0600) == 0 ? "" : "no FIFO"; },
     "$R r.txt -o p", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string& fifo) {
       EXPECT_EQ(type_of(d / "p"), "fifo");
       // The third argument is what came out of the FIFO; the type alone would not show that the
       // page went through it.
       EXPECT_TRUE(is_page(fifo)) << fifo.size() << " bytes came";
     }},
    {"a link to standard output, a pipe, writes into the pipe",
     [](const fs::path& d) {
       // The link is resolved by the process that opens it, so it leads to that process's own
       // standard output. The shell gives the status of cat for the pipeline, so the check of
       // r.out is what shows that the page arrived.
       fs::create_symlink("/proc/self/fd/1", d / "out");
       return "";
     },
     "$R r.txt -o out | cat", 0, "",
     [](const fs::path& d, const CommandResult& r, const std::string&) {
       EXPECT_EQ(type_of(d / "out"), "link");
       EXPECT_TRUE(is_page(r.out));
     }},
    {"a link to a regular file: the file is replaced, the link stays",
     [](const fs::path& d) {
       std::ofstream(d / "real.html") << OLD_PAGE;
       fs::create_symlink("real.html", d / "link.html");
       return "";
     },
     "$R r.txt -o link.html", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // Both checks are needed: a rename over the link itself would make link.html a regular file
       // and leave the old text in real.html.
       EXPECT_EQ(type_of(d / "link.html"), "link");
       page_at(d / "real.html");
     }},
    {"a page of mode 0640 of another group, with a second hard link, keeps its mode and group "
     "and is replaced under its name only",
     [](const fs::path& d) {
       // Under the command's umask of 022 a new file would usually get 0644, so 0640 afterwards
       // can only come from the old page.
       fs::permissions(d / "old.html", fs::perms(0640));
       fs::create_hard_link(d / "old.html", d / "other.html");
       // The group of a group the user is in, other than the file's.
       if (::geteuid() == 0 && ::chown((d / "old.html").c_str(), 0, 1) != 0) return "no chown";
       return "";
     },
     "umask 022; $R r.txt -o old.html", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       page_at(d / "old.html");
       EXPECT_EQ(mode_of(d / "old.html"), 0640u);
       // Only root gave the file group 1 in the set-up; for another user there is no changed group
       // to look for.
       if (::geteuid() == 0) {
         EXPECT_EQ(group_of(d / "old.html"), 1u);
       }
       // Both names shared one inode. Writing the page in place would have changed this text too,
       // so the old text shows that a new file took the name old.html.
       EXPECT_EQ(slurp(d / "other.html"), OLD_PAGE);
     }},
    {"a file size limit fails the write, leaving the old page and no temporary",
     [](const fs::path&) { return ""; }, "ulimit -f 8; $R r.txt -o old.html", 1,
     "quilmeran-report: old.html: cannot be written: File too large",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // POSIX sh counts the limit in blocks of 512 bytes, so 8 allow 4096. Going past it raises
       // SIGXFSZ, which ends a process by default; the expected message and status 1 need the
       // write to fail with an error instead.
       EXPECT_EQ(slurp(d / "old.html"), OLD_PAGE);
     }},
    {"a sparse file of 1 TB: its first line is refused long before the memory is full",
     [](const fs::path& d) {
       if (const std::string why = memory_rows_cannot_run(); !why.empty()) return why;
       // resize_file needs a file that exists, so an empty one is made first.
       std::ofstream(d / "huge.txt").close();
       std::error_code error;
       // The shift needs the wide type, since 1 << 40 overflows an int. The hole reads as zero
       // bytes, among which no line end ever comes.
       fs::resize_file(d / "huge.txt", std::uintmax_t{1} << 40, error);
       return error ? "no sparse file of 1 TB here: " + error.message() : "";
     },
     "ulimit -v 204800; $R huge.txt -o huge.html", 1,
     "quilmeran-report: huge.txt: line 1: no line end in 65536 characters",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(type_of(d / "huge.html"), "nothing");
     }},
    {"memory that runs out while the records are read is one line and status 1",
     [](const fs::path& d) {
       if (const std::string why = memory_rows_cannot_run(); !why.empty()) return why;
       const std::string text = slurp(d / "r.txt");
       // The first record with its line end, so that copies can be joined as they are.
       const std::string record = text.substr(0, text.find('\n') + 1);
       std::ofstream many(d / "many.txt", std::ios::binary);
       std::string block;
       // 10000 records a block, written 150 times, make 1.5 million. The limit of 40960 KiB leaves
       // less than 28 bytes for each.
       for (int k = 0; k < 10000; ++k) block += record;
       for (int k = 0; k < 150; ++k) many << block;
       // Not "", because the earlier return gives a std::string and all returns of a lambda must
       // deduce one type.
       return std::string();
     },
     "ulimit -v 40960; $R many.txt -o many.html", 1, "quilmeran-report: not enough memory",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(type_of(d / "many.html"), "nothing");
     }},
    {"a write-protected page is refused to a user who may not write it",
     [](const fs::path& d) {
       if (const std::string why = cannot_be_other_user(d, QUILMERAN_REPORT_EXE); !why.empty())
         return why;
       make_protected_shared_file(d, "page.html", OLD_PAGE);
       return std::string();
     },
     OTHER_USER + "$R r.txt -o shared/page.html", 1,
     "quilmeran-report: shared/page.html: is write-protected",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(slurp(d / "shared/page.html"), OLD_PAGE);
       // The page lies in a subfolder, so that is where a leftover temporary would be.
       EXPECT_EQ(temporaries_in(d / "shared"), "");
     }},
    {"a replaced page keeps its ACL and extended attributes, and its group gains no write",
     [](const fs::path& d) { return give_acl_and_attribute(d, "old.html"); },
     "$R r.txt -o old.html", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       page_at(d / "old.html");
       EXPECT_EQ(acl_of(d / "old.html"), slurp(d / "acl.before"));
       // Where an ACL has a mask, the group bits of the mode show the mask and not the owning
       // group's entry. Carrying over the mode alone could thus give the group rights it never
       // had.
       EXPECT_NE(acl_of(d / "old.html").find("group::r--"), std::string::npos);
       EXPECT_EQ(user_attributes_of(d / "old.html"), "user.origin=\"kept\"\n");
     }},
    {"a new page gets the folder's default ACL as any new file there",
     make_default_acl_folder,
     "umask 022; $R r.txt -o acl/page.html", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       page_at(d / "acl/page.html");
       EXPECT_EQ(acl_of(d / "acl/page.html"), slurp(d / "made.acl"));
       // Guards the comparison above: a default ACL puts the umask out of force. Had 022 applied,
       // the mask would read r--.
       EXPECT_NE(slurp(d / "made.acl").find("mask::rw-"), std::string::npos);
     }},
    {"a link of another user planted in a shared sticky folder is not followed",
     [](const fs::path& d) {
       if (const std::string why = cannot_be_other_user(d, QUILMERAN_REPORT_EXE); !why.empty())
         return why;
       make_sticky_folder(d);
       fs::create_directory(d / "victim");
       std::ofstream(d / "victim/secret.txt") << "secret\n";
       // What ln prints on standard error becomes the reason to pass the row over; silence means
       // the link is planted. Its target is relative to the sticky folder.
       return run_command(OTHER_USER + "ln -s ../victim/secret.txt sticky/page.html", d).err;
     },
     "$R r.txt -o sticky/page.html", 1,
     "quilmeran-report: sticky/page.html: a symbolic link of another user in a shared folder",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(slurp(d / "victim/secret.txt"), "secret\n");
       EXPECT_EQ(type_of(d / "sticky/page.html"), "link");
     }},
    {"a file of another user planted in a shared sticky folder is not replaced",
     [](const fs::path& d) {
       if (const std::string why = cannot_be_other_user(d, QUILMERAN_REPORT_EXE); !why.empty())
         return why;
       make_sticky_folder(d);
       // Mode 6777 lets everyone write the file, so a refusal must come from its owner and not
       // from missing permission.
       return run_command(OTHER_USER + "sh -c 'echo planted > sticky/page.html && chmod 6777 "
                                       "sticky/page.html'",
                          d)
           .err;
     },
     "$R r.txt -o sticky/page.html", 1,
     "quilmeran-report: sticky/page.html: a file of another user in a shared folder",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(slurp(d / "sticky/page.html"), "planted\n");
       EXPECT_EQ(mode_of(d / "sticky/page.html"), 06777u);
     }},
    {"the page is synced before it replaces the old one, and its folder after",
     [](const fs::path&) { return have_program("strace") ? "" : "no strace"; },
     // The leak checker of a sanitizer build cannot run under ptrace.
     "ASAN_OPTIONS=detect_leaks=0 strace -f -o trace "
     "-e trace=fsync,fdatasync,rename,renameat,renameat2 $R r.txt -o old.html",
     0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       page_at(d / "old.html");
       expect_synced_around_rename(slurp(d / "trace"));
     }},
    {"a page of a name of 250 bytes, whose temporary's name is shortened to fit",
     [](const fs::path&) { return ""; }, "$R r.txt -o " + std::string(245, 'a') + ".html", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // 245 letters and ".html" make 250 bytes, 5 short of the 255 that common file systems allow
       // for a name.
       page_at(d / (std::string(245, 'a') + ".html"));
     }},
    {"a lines file without line ends is refused at the line limit",
     [](const fs::path& d) { return make_memory_device(d / "zero", 5); },
     memory_cap() + "timeout 20 $R r.txt --lines zero -o old.html", 1,
     "quilmeran-report: zero, line 1: no line end in 65536 characters",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // The device gives zero bytes without end. A reader without the line limit would meet the
       // memory cap or the timeout, whose status is 124 and not 1.
       EXPECT_EQ(slurp(d / "old.html"), OLD_PAGE);
     }},
    {"a grid file without line ends is refused at the line limit",
     [](const fs::path& d) { return make_memory_device(d / "zero", 5); },
     // Through a pipe that stays open: without the limit the reader waits for more.
     "{ head -c 70000 zero; sleep 2; } | timeout 1 $R r.txt --grid /proc/self/fd/0 -o old.html",
     1, "quilmeran-report: /proc/self/fd/0: the grid header cannot be read: input record too long",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // The 70000 bytes exceed the limit of 65536, so the refusal comes at once. A reader wanting
       // more would be stopped after 1 second, while the pipe stays open for 2.
       EXPECT_EQ(slurp(d / "old.html"), OLD_PAGE);
     }},
    {"a help that standard output refuses is one line and status 1",
     [](const fs::path& d) { return make_full_device(d / "full"); }, "$R --help > full", 1,
     "quilmeran-report: standard output: No space left on device",
     [](const fs::path&, const CommandResult&, const std::string&) {}},
    {"a result file that a run still writes is refused",
     [](const fs::path&) { return ""; }, "$R r.txt -o old.html", 1,
     "quilmeran-report: r.txt: a run of quilmeran is still writing it",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(slurp(d / "old.html"), OLD_PAGE);
     },
     true},
};

// Each row gets its own folder, so no row sees what another left and their order does not matter.
TEST(ReportOutputs, NeverDestroyWhatIsThereAndLeaveNoTemporary) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const fs::path& d = folder.path();
    fs::copy_file(SOURCE / "examples/expected-result.txt", d / "r.txt");
    folder.write("old.html", OLD_PAGE);
    if (const std::string why = row.set_up(d); !why.empty()) {
      std::cout << "row not run here: " << row.name << ": " << why << '\n';
      // Passes over this row only; GTEST_SKIP would return from the test and drop the rows after
      // it.
      continue;
    }
    // Declared outside the if so that the lock is held until the run and its checks are over.
    // Coming after folder, it is also released before the folder goes.
    std::unique_ptr<HeldLock> lock;
    if (row.locked) lock = std::make_unique<HeldLock>(d / "r.txt");
    // R is set as a shell variable ahead of the command, so a row can put limits, a umask or a
    // pipe around the program.
    run_output_row(d, "R=" + shell_quoted(QUILMERAN_REPORT_EXE) + "; " + row.command, true,
                   row.status, row.first_error, row.after);
  }
}

}  // namespace
}  // namespace quilmeran::testing
