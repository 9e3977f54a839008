// quilmeran-grid's outputs that never destroy: devices, FIFOs and links,
// inputs given as outputs, formats that lose the values, size limits and
// signals, kept modes, rasters too large for the disk, through the real
// executable on real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "grid_files.hpp"
#include "output_checks.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

// The content of old.txt before each command. Rows in which the command must fail or be stopped
// compare the file with it afterwards.
const std::string OLD_TEXT = "an older grid\n";

// The text grid that to-text writes of the raster of every test (in.tif).
bool is_node_text(const std::string& text) { return text.rfind("50 51 10 11.5 0.5 0.5\n", 0) == 0; }

// The signature of a little-endian classic TIFF. The length is given because the fourth byte is a
// NUL, at which a string made from the bare literal would stop.
bool is_tiff(const std::string& bytes) { return bytes.rfind(std::string("II*\0", 4), 0) == 0; }

// A GTX of rows x cols nodes, large enough that a conversion takes a while.
std::string make_big_gtx(const fs::path& file, int rows, int cols) {
  // Each factor is widened before the product, so a large grid cannot overflow int. The values
  // repeat from 0 to 9.99, all of them ordinary numbers and none a missing node.
  std::vector<float> values(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k % 1000) * 0.01f;
  write_gtx(file, -80.0, -170.0, 160.0 / rows, 340.0 / cols, values, rows, cols);
  // The empty string is the answer of a set-up that succeeded, so a row can return this call
  // directly.
  return "";
}

// A raster of zeros too large for the free space of `folder`: its strips
// are never written, so the file stays small.
std::string make_huge_raster(const fs::path& file) {
  struct statvfs fs;
  if (::statvfs(file.parent_path().c_str(), &fs) != 0) return "no statvfs";
  // f_bavail counts the blocks open to an unprivileged user, in units of f_frsize. The product is
  // taken in double, where a large disk cannot overflow it.
  const double free = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
  constexpr int COLS = 400000;  // 800 kB of text a row
  // A zero takes at least two bytes of text, the digit and its separator, so a row takes at least
  // 800,000 bytes and this many rows need twice the free space. With 8 GB free, 2 * 8e9 / 8e5 + 2
  // gives 20002 rows. The limit of 4e6 rows is reached at about 1.6 TB free; beyond it the row is
  // not run.
  const double rows = 2.0 * free / (2.0 * COLS) + 2.0;
  if (rows > 4e6) return "the file system has too much free space for a sparse raster larger";
  register_gdal();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  // SPARSE_OK leaves out the strips that were never written, and they read back as zeros. BIGTIFF
  // is needed because the nominal size, 1.6 MB a row, soon passes the 4 GB that a classic TIFF can
  // address.
  const char* options[] = {"SPARSE_OK=TRUE", "BLOCKYSIZE=1", "BIGTIFF=YES", nullptr};
  const int nrow = static_cast<int>(rows);
  GDALDataset* ds = driver->Create(file.c_str(), COLS, nrow, 1, GDT_Float32,
                                   const_cast<char**>(options));
  if (ds == nullptr) return "GDAL cannot make the sparse raster";
  double gt[6] = {-180.0, 360.0 / COLS, 0.0, 90.0, 0.0, -180.0 / nrow};
  ds->SetGeoTransform(gt);
  OGRSpatialReference srs;
  srs.importFromEPSG(4326);
  ds->SetSpatialRef(&srs);
  GDALClose(GDALDataset::ToHandle(ds));
  return "";
}

// One case: set_up prepares the folder, command runs there under sh, then status, first_error and
// after are checked. A new case needs only a new row, since the test at the end treats them alike.
struct Row {
  const char* name;
  // Makes what the row needs beside in.tif (the 3 x 4 raster), g.txt (its
  // text grid) and old.txt; returns why the row cannot run here, or "".
  std::function<std::string(const fs::path&)> set_up;
  std::string command;  // for sh, $G being quilmeran-grid
  int status;
  std::string first_error;  // the start of standard error's first line; "" for none
  // Runs after the command, with the folder, the command's result and the bytes that came through
  // the FIFO p.
  AfterOutput after;
  // False where the command has to stay blocked on the FIFO: with a reader the conversion would
  // finish before the signal reaches it.
  bool reader = true;  // a FIFO p is read while the command runs
};

const auto NOTHING = [](const fs::path&) { return std::string(); };

// A file system without FIFOs gives a reason, not a failure, so the row is passed over there.
std::string make_fifo(const fs::path& d) {
  return ::mkfifo((d / "p").c_str(), 0600) == 0 ? "" : "no FIFO here";
}

// Compares the full content, so a file that was truncated or only partly rewritten is caught too.
// The expected text must come from a constant or a separate copy, not from the file itself.
void unchanged(const fs::path& file, const std::string& before) {
  EXPECT_EQ(slurp(file), before) << file;
}

// Waits for a temporary to appear in the folder, then sends the signal.
std::string signalled(const std::string& command, const std::string& signal) {
  // A shell without job control starts background commands with SIGINT ignored, and a program
  // inherits that; env restores the default, or the INT row would never end its command. env then
  // becomes the program, so $! is the right process. The loop relies on the temporary having
  // "partial" in its name and lying in this folder, hence TMPDIR=$PWD in the FIFO row. wait
  // returns 128 plus the signal, and the shell's own notice goes to wait.err, away from the
  // checked standard error.
  return "env --default-signal=INT " + command + " & pid=$!; " +
         "until ls -a | grep -q partial; do sleep 0.01; done; kill -" + signal +
         " $pid; wait $pid 2> wait.err";
}

// Rows do not depend on each other or on their order, since each gets a fresh folder. A status
// above 128 is 128 plus a signal: 129 for HUP, 130 for INT, 141 for PIPE, 143 for TERM. 124 is
// what timeout returns when it had to stop the command. first_error also serves for a note printed
// by a run that succeeds.
const Row ROWS[] = {
    {"from-text into a FIFO: the raster is made aside and copied through it", make_fifo,
     "TMPDIR=$PWD $G from-text g.txt p --format GTiff", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string& fifo) {
       // Renaming a finished file over the output, as is done for ordinary files, would turn the
       // pipe into a regular file; its type shows that the bytes went through it.
       EXPECT_EQ(type_of(d / "p"), "fifo");
       EXPECT_TRUE(is_tiff(fifo)) << fifo.size() << " bytes came";
     }},
    {"from-text into a device node, GTX", [](const fs::path& d) { return make_null_device(d / "null"); },
     "TMPDIR=$PWD $G from-text g.txt null --format GTX", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // What is written to a null device is gone, so the only thing left to check is that the
       // node was not replaced by a file.
       EXPECT_EQ(type_of(d / "null"), "device");
     }},
    {"to-text through a link to a file: the file is replaced, the link stays",
     [](const fs::path& d) {
       fs::create_symlink("old.txt", d / "link.txt");
       return "";
     },
     "$G to-text in.tif link.txt", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(type_of(d / "link.txt"), "link");
       EXPECT_TRUE(is_node_text(slurp(d / "old.txt")));
     }},
    {"from-text past a link planted under the name its temporary had",
     [](const fs::path& d) {
       // In this row's command, exec keeps the process number of sh, so $$ in the link's name is
       // the number that quilmeran-grid itself runs under. The final rm takes the planted link
       // away, and its status is the one the row sees; g.tif is therefore checked to show that the
       // conversion worked.
       std::ofstream(d / "victim") << "precious\n";
       return "";
     },
     "sh -c 'ln -s victim g.partial-$$.tif; exec \"$G\" from-text g.txt g.tif'; rm g.partial-*", 0,
     "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "victim", "precious\n");
       EXPECT_TRUE(is_tiff(slurp(d / "g.tif")));
     }},
    {"from-text to PNG, which holds bytes, is refused", NOTHING, "$G from-text g.txt g.png", 1,
     "quilmeran-grid: error: PNG holds no floating-point values",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(type_of(d / "g.png"), "nothing");
     }},
    {"to-text onto its raster by a hard link is refused",
     [](const fs::path& d) {
       // A hard link has another name and no target to resolve, so comparing paths would not
       // reveal that both are one file. The copy is kept because in.tif would change together with
       // same.txt.
       fs::create_hard_link(d / "in.tif", d / "same.txt");
       fs::copy_file(d / "in.tif", d / "in.copy");
       return "";
     },
     "$G to-text in.tif same.txt", 1,
     "quilmeran-grid: error: same.txt: the text grid would replace the raster",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "in.tif", slurp(d / "in.copy"));
     }},
    {"from-text onto its text grid by a link is refused",
     [](const fs::path& d) {
       fs::create_symlink("g.txt", d / "link.tif");
       return "";
     },
     "$G from-text g.txt link.tif", 1,
     "quilmeran-grid: error: link.tif: the raster would replace the text grid",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "g.txt", NODE_TEXT);
     }},
    {"to-text under a file size limit fails the write and keeps the old output",
     [](const fs::path& d) { return make_big_gtx(d / "big.gtx", 100, 200); },
     "ulimit -f 8; $G to-text big.gtx old.txt", 1,
     "quilmeran-grid: error: old.txt: cannot be written: File too large",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // The limit of 8 blocks is 4096 or 8192 bytes, depending on the shell, while 20,000 values
       // take at least 40,000. Passing it also raises SIGXFSZ, which ends a process by default;
       // status 1 and a message require that the program gets the write error instead.
       unchanged(d / "old.txt", OLD_TEXT);
     }},
    {"from-text under a file size limit fails and keeps the old output",
     [](const fs::path& d) {
       // The large text grid is made here, before the command sets its limit, or making the input
       // would fail in place of the output.
       make_big_gtx(d / "big.gtx", 100, 200);
       return run_grid_tool(d, {"to-text", "big.gtx", "big.txt"}).exit_status == 0 ? "" : "no big.txt";
     },
     "ulimit -f 8; $G from-text big.txt old.txt --format GTiff", 1,
     "quilmeran-grid: error: old.txt: cannot be written",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "old.txt", OLD_TEXT);
     }},
    {"SIGTERM while from-text waits for the reader of its FIFO removes its private folder",
     make_fifo, signalled("TMPDIR=$PWD $G from-text g.txt p --format GTiff", "TERM"), 143, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // With no reader the program waits at the pipe while its private folder exists, which gives
       // the signal a steady moment to arrive.
       EXPECT_EQ(type_of(d / "p"), "fifo");
     },
     false},
    {"SIGINT during to-text removes its temporary and keeps the old output",
     [](const fs::path& d) { return make_big_gtx(d / "big.gtx", 2000, 4000); },
     signalled("$G to-text big.gtx old.txt", "INT"), 130, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // Eight million nodes keep to-text busy long enough for the loop to see its temporary and
       // send the signal before the output is put in place.
       unchanged(d / "old.txt", OLD_TEXT);
     }},
    {"SIGHUP during to-text removes its temporary and keeps the old output",
     [](const fs::path& d) { return make_big_gtx(d / "big.gtx", 2000, 4000); },
     signalled("$G to-text big.gtx old.txt", "HUP"), 129, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "old.txt", OLD_TEXT);
     }},
    {"to-text keeps the mode of the text grid it replaces",
     [](const fs::path& d) {
       // Under umask 022 a new file would normally get 0644, so 0600 afterwards can only come from
       // the file that was replaced.
       fs::permissions(d / "old.txt", fs::perms(0600));
       return "";
     },
     "umask 022; $G to-text in.tif old.txt", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_TRUE(is_node_text(slurp(d / "old.txt")));
       EXPECT_EQ(mode_of(d / "old.txt"), 0600u);
     }},
    {"from-text keeps the mode of the raster it replaces",
     [](const fs::path& d) {
       // The old content is not a TIFF, so the signature proves the replacement, and 0640 differs
       // from the 0644 of a new file under this umask.
       std::ofstream(d / "old.tif") << "an older raster\n";
       fs::permissions(d / "old.tif", fs::perms(0640));
       return "";
     },
     "umask 022; $G from-text g.txt old.tif", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_TRUE(is_tiff(slurp(d / "old.tif")));
       EXPECT_EQ(mode_of(d / "old.tif"), 0640u);
     }},
    {"to-text of a raster larger than the free space is refused before the disk is full",
     [](const fs::path& d) { return make_huge_raster(d / "huge.tif"); },
     "timeout 20 $G to-text huge.tif huge.txt", 1,
     "quilmeran-grid: error: huge.txt: the text grid would take about",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // The refusal has to come from an estimate made beforehand: a run that began to fill the
       // disk would leave a different message, or status 124 after 20 seconds.
       EXPECT_EQ(type_of(d / "huge.txt"), "nothing");
     }},
    {"info prints the header before it reads a pixel",
     [](const fs::path& d) { return make_huge_raster(d / "huge.tif"); },
     "timeout 2 $G info huge.tif", 124, "",
     [](const fs::path&, const CommandResult& r, const std::string&) {
       // The row expects info to be still reading when timeout stops it after 2 seconds. Text left
       // in a buffer would be lost at that point, so finding the header shows that it was already
       // flushed.
       EXPECT_NE(r.out.find("\nrows x columns: "), std::string::npos) << r.out;
     }},
    {"info on a terminal shows its progress",
     [](const fs::path& d) {
       // Standard output is captured here and is no terminal, so script supplies one; its -e
       // option passes on the status of the command, which lets timeout's 124 through. The
       // explicit std::string gives both returns of the lambda one type.
       if (!have_program("script")) return std::string("no script command for a terminal");
       return make_huge_raster(d / "huge.tif");
     },
     "script -qec \"timeout 3 $G info huge.tif\" typescript", 124, "",
     [](const fs::path&, const CommandResult& r, const std::string&) {
       EXPECT_NE(r.out.find(" rows/s"), std::string::npos) << r.out;
     }},
    {"a raster around the globe without --wrap gets a note of what --wrap adds",
     [](const fs::path& d) {
       // Four columns of 90 degrees have their centres at -180, -90, 0 and 90: the full circle
       // without a column at 180, which would repeat the one at -180. The note does not make the
       // run fail.
       RasterLayout layout;
       const double gt[6] = {-225.0, 90.0, 0.0, 51.25, 0.0, -0.5};
       std::copy(gt, gt + 6, layout.gt);
       return write_raster(d / "globe.tif", layout) ? "" : "no GeoTIFF";
     },
     "$G to-text globe.tif globe.txt", 0,
     "quilmeran-grid: note: globe.tif spans the globe in longitude without its column at 180",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_EQ(type_of(d / "globe.txt"), "file");
     }},
    {"to-text onto a write-protected text grid is refused to a user who may not write it",
     [](const fs::path& d) {
       if (const std::string why = cannot_be_other_user(d, QUILMERAN_GRID_EXE); !why.empty())
         return why;
       make_protected_shared_file(d, "old.txt", OLD_TEXT);
       // The other user must be able to read the raster, or the refusal could come from the input
       // and not from the protected output.
       fs::permissions(d / "in.tif", fs::perms(0644));
       return std::string();
     },
     OTHER_USER + "$G to-text in.tif shared/old.txt", 1,
     "quilmeran-grid: error: shared/old.txt: is write-protected",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "shared/old.txt", OLD_TEXT);
       EXPECT_EQ(temporaries_in(d / "shared"), "");
     }},
    {"from-text keeps the ACL and extended attributes of the raster it replaces",
     [](const fs::path& d) {
       std::ofstream(d / "old.tif") << "an older raster\n";
       return give_acl_and_attribute(d, "old.tif");
     },
     "$G from-text g.txt old.tif", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // The signature shows that the file really was replaced; on an untouched old file the ACL
       // and the attribute would be intact and prove nothing.
       EXPECT_TRUE(is_tiff(slurp(d / "old.tif")));
       EXPECT_EQ(acl_of(d / "old.tif"), slurp(d / "acl.before"));
       EXPECT_EQ(user_attributes_of(d / "old.tif"), "user.origin=\"kept\"\n");
     }},
    {"from-text makes a new raster with the folder's default ACL as any new file there",
     make_default_acl_folder,
     "umask 022; $G from-text g.txt acl/new.tif", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       EXPECT_TRUE(is_tiff(slurp(d / "acl/new.tif")));
       EXPECT_EQ(acl_of(d / "acl/new.tif"), slurp(d / "made.acl"));
     }},
    {"to-text does not follow a link of another user planted in a shared sticky folder",
     [](const fs::path& d) {
       if (const std::string why = cannot_be_other_user(d, QUILMERAN_GRID_EXE); !why.empty())
         return why;
       make_sticky_folder(d);
       // ln prints nothing when it succeeds, so its standard error serves as the answer: empty
       // lets the row run, and a message becomes the reason for passing it over.
       return run_command(OTHER_USER + "ln -s ../old.txt sticky/g.txt", d).err;
     },
     "$G to-text in.tif sticky/g.txt", 1,
     "quilmeran-grid: error: sticky/g.txt: a symbolic link of another user in a shared folder",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "old.txt", OLD_TEXT);
     }},
    {"from-text syncs the raster before it replaces the old one, and the folder after",
     [](const fs::path& d) {
       std::ofstream(d / "old.tif") << "an older raster\n";
       return have_program("strace") ? "" : "no strace";
     },
     // The leak checker of a sanitizer build cannot run under ptrace.
     "ASAN_OPTIONS=detect_leaks=0 strace -f -o trace "
     "-e trace=fsync,fdatasync,rename,renameat,renameat2 $G from-text g.txt old.tif",
     0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // Without a sync before the rename, a crash could leave the new name on incomplete data;
       // without one of the folder after it, the rename itself could be lost. The trace is read
       // for both.
       EXPECT_TRUE(is_tiff(slurp(d / "old.tif")));
       expect_synced_around_rename(slurp(d / "trace"));
     }},
    {"from-text to a name of 245 bytes, whose private folder's name is shortened to fit",
     NOTHING, "$G from-text g.txt " + std::string(241, 'a') + ".tif", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // 241 letters and ".tif" make 245 bytes, 10 below the usual limit of 255 for a name, too
       // few for ".partial-" and a process number of several digits.
       EXPECT_TRUE(is_tiff(slurp(d / (std::string(241, 'a') + ".tif"))));
     }},
    {"to-text onto the header of its ENVI raster is refused",
     [](const fs::path& d) {
       RasterLayout envi;
       envi.driver = "ENVI";
       if (!write_raster(d / "s.bin", envi)) return "no ENVI driver";
       // The ENVI driver keeps the georeference in s.hdr beside s.bin, so overwriting the header
       // would ruin the raster although the file named as input stays whole.
       fs::copy_file(d / "s.hdr", d / "s.hdr.copy");
       return "";
     },
     "$G to-text s.bin s.hdr", 1,
     "quilmeran-grid: error: s.hdr: the text grid would replace a file of the raster s.bin",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "s.hdr", slurp(d / "s.hdr.copy"));
     }},
    {"to-text onto the source of its VRT is refused",
     [](const fs::path& d) {
       RasterLayout envi;
       envi.driver = "ENVI";
       if (!write_raster(d / "s.bin", envi)) return "no ENVI driver";
       fs::copy_file(d / "s.bin", d / "s.bin.copy");
       // The VRT holds no pixels and only names s.bin, so the output has to be compared with the
       // files that the raster draws on. The offsets fit the sample raster: 4 bytes a value and 4
       // * 4 = 16 bytes a row.
       std::ofstream(d / "raw.vrt")
           << "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\">\n"
              "  <SRS>EPSG:4326</SRS>\n"
              "  <GeoTransform>9.75, 0.5, 0, 51.25, 0, -0.5</GeoTransform>\n"
              "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
              "    <SourceFilename relativetoVRT=\"1\">s.bin</SourceFilename>\n"
              "    <ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset>"
              "<LineOffset>16</LineOffset><ByteOrder>LSB</ByteOrder>\n"
              "  </VRTRasterBand>\n"
              "</VRTDataset>\n";
       return "";
     },
     "$G to-text raw.vrt s.bin", 1,
     "quilmeran-grid: error: s.bin: the text grid would replace a file of the raster raw.vrt",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "s.bin", slurp(d / "s.bin.copy"));
     }},
    {"from-text whose ENVI header would replace the text grid is refused",
     [](const fs::path& d) {
       // The text grid bears the name that the ENVI driver would give to the header of g.bin, so
       // input and output differ while a side file collides.
       fs::copy_file(d / "g.txt", d / "g.hdr");
       return "";
     },
     "$G from-text g.hdr g.bin --format ENVI", 1,
     "quilmeran-grid: error: g.hdr: the raster's side file would replace the text grid",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "g.hdr", NODE_TEXT);
       EXPECT_EQ(type_of(d / "g.bin"), "nothing");
     }},
    {"from-text to ENVI: the header names the raster, not its temporary",
     NOTHING, "$G from-text g.txt e.bin --format ENVI", 0, "",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       // The header's description carries a file name, and the raster is first made under a
       // temporary one; the name must be right after the move too.
       const std::string header = slurp(d / "e.hdr");
       EXPECT_NE(header.find("description = {\ne.bin}"), std::string::npos) << header;
       EXPECT_EQ(header.find("partial"), std::string::npos) << header;
     }},
    {"from-text that cannot put an immutable raster in place keeps its old side file",
     [](const fs::path& d) {
       // An immutable file cannot be renamed over, even by root, so the failure comes at the last
       // step. The side file belongs to the old raster, so it must stay as long as that raster
       // does. The command saves its status in s and lifts the flag again, without which the
       // folder could not be removed.
       std::ofstream(d / "m.gtx") << "an older raster\n";
       std::ofstream(d / "m.gtx.aux.xml") << "an older side file\n";
       const CommandResult r = run_command("chattr +i m.gtx", d);
       return r.exit_status == 0 ? "" : "no chattr +i here: " + r.err;
     },
     "$G from-text g.txt m.gtx; s=$?; chattr -i m.gtx; exit $s", 1,
     "quilmeran-grid: error: m.gtx: cannot be put in place",
     [](const fs::path& d, const CommandResult&, const std::string&) {
       unchanged(d / "m.gtx", "an older raster\n");
       unchanged(d / "m.gtx.aux.xml", "an older side file\n");
     }},
    {"info into a full device is one line and status 1",
     [](const fs::path& d) { return make_full_device(d / "full"); }, "$G info in.tif > full", 1,
     "quilmeran-grid: standard output: No space left on device",
     [](const fs::path&, const CommandResult&, const std::string&) {}},
    {"a help that standard output refuses is one line and status 1",
     [](const fs::path& d) { return make_full_device(d / "full"); }, "$G --help > full", 1,
     "quilmeran-grid: standard output: No space left on device",
     [](const fs::path&, const CommandResult&, const std::string&) {}},
    // As it always did: the quiet end that a pipeline expects.
    {"to-text into a pipe closed early ends quietly, as a pipeline expects",
     [](const fs::path& d) { return make_big_gtx(d / "big.gtx", 500, 1000); },
     "{ env --default-signal=PIPE $G to-text big.gtx /proc/self/fd/1; echo $? > status; } | head -c 10 > head.out; "
     "exit $(cat status)",
     141, "", [](const fs::path&, const CommandResult&, const std::string&) {}},
};

TEST(GridOutputs, NeverDestroyWhatIsThereAndLeaveNoTemporary) {
  for (const Row& row : ROWS) {
    // The checks sit in lambdas and helpers shared by many rows, so the name is attached to every
    // failure below to tell which row it came from.
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const fs::path& d = folder.path();
    ASSERT_TRUE(write_raster(d / "in.tif", RasterLayout{}));
    folder.write("g.txt", NODE_TEXT);
    folder.write("old.txt", OLD_TEXT);
    // The common files exist before set_up runs, so it may link, copy or change them. A reason
    // means that this machine cannot stage the case: it is printed and the loop goes on, without a
    // failure.
    if (const std::string why = row.set_up(d); !why.empty()) {
      std::cout << "row not run here: " << row.name << ": " << why << '\n';
      continue;
    }
    // G is exported, not just set, because one row reads it in a nested sh.
    run_output_row(d, "export G=" + shell_quoted(QUILMERAN_GRID_EXE) + "; " + row.command,
                   row.reader, row.status, row.first_error, row.after);
  }
}

}  // namespace
}  // namespace quilmeran::testing
