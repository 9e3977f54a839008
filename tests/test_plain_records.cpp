// Plain records read on every core against the free-format reader alone:
// the grid loaded with the same values bit for bit, or the same failure at
// the same place, on generated layouts of every kind the format allows, cut
// into chunks small enough that every boundary falls everywhere.
#include "app/unit_numbers.hpp"
#include "io/plain_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "grid/grid.hpp"
#include "numbers/char_classes.hpp"
#include "run_program.hpp"
#include "io/free_format.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"

namespace quilmeran {
namespace {

using testing::ProgramRun;
using testing::TempFolder;



// How one load ended. The report of a fatal end follows from its error
// number and unit, so the number and the line stand for it.
struct Outcome {
  std::int32_t error = 0;  // 0 after a load that returned
  std::int64_t line = 0;   // the grid file's line at a fatal end
  std::vector<std::uint64_t> grid;  // header, counts and values, bit for bit
};

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Loads the grid file with the reader's way of dividing the work.
Outcome load_with(const std::string& path, PlainRecordReader& plain) {
  UnitTable units;
  Outcome out;
  EXPECT_EQ(units.try_open(GRID_UNIT, path, OpenStatus::Old).status, IO_OK);
  try {
    Grid g;
    load_grid(g, units.unit(GRID_UNIT), plain);
    for (double h : {g.lat1, g.lat2, g.lon1, g.lon2, g.dlat, g.dlon}) out.grid.push_back(bits_of(h));
    out.grid.push_back(static_cast<std::uint64_t>(g.nrow));
    out.grid.push_back(static_cast<std::uint64_t>(g.ncol));
    for (std::int32_t i = 1; i <= g.nrow; ++i)
      for (std::int32_t j = 1; j <= g.ncol; ++j) out.grid.push_back(bits_of(g.value(i, j)));
  } catch (const FatalFailure& failure) {
    out.error = failure.error();
    out.line = units.unit(GRID_UNIT).record_number();
  }
  static_cast<void>(units.unit(GRID_UNIT).try_close());
  return out;
}

// The free-format reader alone, and the ways of dividing the work that the
// parallel loads try: chunks from shorter than a record to larger than the
// file, on two to eight threads.
const PlainReadSettings SEQUENTIAL{1, 1 << 20, 0};
const PlainReadSettings PARALLEL[] = {
    {2, 23, 0}, {3, 64, 0}, {4, 97, 0}, {5, 256, 0}, {8, 1000, 0}, {6, 1 << 20, 0}};

class ParallelLoad : public ::testing::Test {
 protected:
  // One reader for each way, its threads started once for all the loads.
  static void SetUpTestSuite() {
    sequential_ = std::make_unique<PlainRecordReader>(SEQUENTIAL);
    for (const PlainReadSettings& s : PARALLEL)
      parallel_.push_back(std::make_unique<PlainRecordReader>(s));
  }
  static void TearDownTestSuite() {
    sequential_.reset();
    parallel_.clear();
  }

  // Loads the text sequentially and in every parallel way; all must agree.
  void expect_same_loads(const std::string& text, const std::string& what) {
    const std::string path = folder_.write("grid.txt", text).string();
    const Outcome expected = load_with(path, *sequential_);
    for (std::size_t k = 0; k < std::size(PARALLEL); ++k) {
      const PlainReadSettings& s = PARALLEL[k];
      const Outcome got = load_with(path, *parallel_[k]);
      const std::string where = what + " (" + std::to_string(s.threads) + " threads, slices of " +
                                std::to_string(s.slice_bytes) + " bytes)\n" + text.substr(0, 2000);
      EXPECT_EQ(got.error, expected.error) << where;
      EXPECT_EQ(got.line, expected.line) << where;
      EXPECT_EQ(got.grid, expected.grid) << where;
      if (::testing::Test::HasFailure()) return;
    }
  }

  TempFolder folder_;
  static std::unique_ptr<PlainRecordReader> sequential_;
  static std::vector<std::unique_ptr<PlainRecordReader>> parallel_;
};

std::unique_ptr<PlainRecordReader> ParallelLoad::sequential_;
std::vector<std::unique_ptr<PlainRecordReader>> ParallelLoad::parallel_;

// Every byte, at every place of a block, gets the class that class_of
// gives it.
TEST(CharClasses, ABlockAtOnceAsByteByByte) {
  for (unsigned shift = 0; shift < CLASS_BLOCK; ++shift)
    for (unsigned first = 0; first < 256; first += CLASS_BLOCK) {
      char block[CLASS_BLOCK];
      for (unsigned k = 0; k < CLASS_BLOCK; ++k)
        block[k] = static_cast<char>((first + (k + shift) % CLASS_BLOCK) & 0xFF);
      const BlockClasses b = classes_of_block(block);
      for (unsigned k = 0; k < CLASS_BLOCK; ++k) {
        const CharClass c = class_of(block[k]);
        EXPECT_EQ((b.blank >> k) & 1, c == CharClass::Blank ? 1u : 0u) << int(block[k]);
        EXPECT_EQ((b.numeric >> k) & 1, c == CharClass::Numeric ? 1u : 0u) << int(block[k]);
      }
    }
}

// Rows of `cols` values i.jjj, `per_line` to a line.
std::string rows_text(int nrow, int ncol, int per_line, const char* line_end = "\n") {
  std::string text;
  for (int i = 1; i <= nrow; ++i)
    for (int j = 1; j <= ncol; ++j) {
      text += std::to_string(i) + "." + std::to_string(1000 + j).substr(1);
      text += j % per_line == 0 || j == ncol ? line_end : " ";
    }
  return text;
}

struct LayoutCase {
  const char* name;
  std::string text;
};

// Layouts and faults named one by one; the random layouts below mix them.
TEST_F(ParallelLoad, NamedLayoutsAndFaults) {
  const std::string header = "0 5 0 11 1 1\n";  // 6 rows of 12 values
  const std::string body = rows_text(6, 12, 5);
  const LayoutCase cases[] = {
      {"rows of 5, 5 and 2 values to a line", header + body},
      {"CR LF line ends", header + rows_text(6, 12, 5, "\r\n")},
      {"a whole row on a line", header + rows_text(6, 12, 12)},
      {"a row over twelve lines", header + rows_text(6, 12, 1)},
      {"blank lines and lines of blanks and tabs between and inside rows",
       header + "\n \t\n" + rows_text(3, 12, 5) + "\n\n  \n" + rows_text(3, 12, 7)},
      {"tabs and runs of blanks between values", "0 1 0 2 1 1\n\t1.5 \t  2.5\t3.5\n  4  5\t\t6\n"},
      {"surplus values after a row's last are never read, junk included",
       "0 1 0 2 1 1\n1 2 3 4 5\n6 7 8 x ,/ 'q\n"},
      {"text after the last row is never read", header + body + "not a number, 'open\n\x1a\n"},
      {"a last line without a line end", header + body.substr(0, body.size() - 1)},
      {"a last line ending in a CR without LF", header + body.substr(0, body.size() - 1) + "\r"},
      {"a CR before CR LF stays in the record: error 59", header + "1 2\r\r\n" + body},
      {"a value short at the end: error 24", header + body.substr(0, body.rfind(' ')) + "\n"},
      {"a row cut short by the end of a file of CR LF lines: error 24",
       header + rows_text(5, 12, 5, "\r\n") + "1 2 3"},
      {"a Ctrl-Z line ends the input: error 24", header + rows_text(3, 12, 5) + "\x1a\n" + body},
      {"a letter in a value: error 59", header + rows_text(4, 12, 5) + "1 2 3a 4\n" + body},
      {"two points in a value, all plain characters: error 59",
       header + rows_text(4, 12, 5) + "1 2 1.2.3 4\n" + body},
      {"a misplaced sign, all plain characters: error 64",
       header + rows_text(2, 12, 5) + "1-2-3\n" + body},
      {"an exponent letter first: error 59", header + rows_text(5, 12, 5) + "e5\n" + body},
      {"a value too large: error 64", header + rows_text(5, 12, 12) + "1 2 1e999\n" + body},
      {"D and Q exponents and long mantissas take the general conversion",
       "0 1 0 2 1 1\n1.5D2 -2.5q-1 3.000000000000000000000000001\n"
       "123456789012345678901234567890 .5 5.\n"},
      {"a sign alone, a point alone, -0 and -.0e5", "0 1 0 2 1 1\n+ . -0\n-.0e5 +e5 --5\n"},
      {"commas, null values, repeat counts and slashes go to the general path",
       "0 2 0 3 1 1\n1, 2,, 4\n2*7.5 3*\n1 2 / 4\n"},
      {"a quoted string in a row: error 64", header + rows_text(4, 12, 5) + "1 '2' 3\n" + body},
      {"a truth value in a row", header + rows_text(3, 12, 5) + "T .false. 3\n" + body},
      {"a record longer than a chunk", "0 1 0 199 1 1\n" + rows_text(2, 200, 200)},
      {"no columns: each row takes a line", "0 2 0 5 1 0\na\nb\nc\n"},
      {"a value of -999.99", "0 1 0 1 1 1\n-999.99 1\n2 -999.99\n"},
  };
  for (const LayoutCase& c : cases) expect_same_loads(c.text, c.name);
}

// A random grid file: rows over lines of random lengths, separators, blank
// lines, line ends, plain values of every shape, now and then a rare form
// or a fault.
class LayoutGenerator {
 public:
  explicit LayoutGenerator(std::uint64_t seed) : random_(seed) {}

  std::string grid() {
    const int nrow = pick(1, 9);
    const int ncol = pick(1, 30);
    const bool crlf = chance(3);
    std::string text = "0 " + std::to_string(nrow - 1) + (chance(5) ? "\n" : " ") + "0 " +
                       std::to_string(ncol - 1) + " 1 1" + line_end(crlf);
    for (int i = 0; i < nrow; ++i) {
      int left = ncol;
      while (left > 0) {
        if (chance(8)) text += chance(2) ? line_end(crlf) : " \t " + line_end(crlf);
        if (chance(4)) text += separator();
        int on_line = std::min(left, pick(1, ncol + 2));
        for (int k = 0; k < on_line; ++k) {
          if (k > 0) text += separator();
          text += value();
        }
        left -= on_line;
        // Surplus values on a row's last line are never read.
        if (left == 0 && chance(6))
          for (int k = pick(1, 3); k > 0; --k) text += separator() + (chance(3) ? "zz," : value());
        if (chance(10)) text += separator();
        text += line_end(crlf);
      }
    }
    if (chance(4)) text += "trailing text, never read\n";
    if (chance(6)) text.resize(text.size() - static_cast<std::size_t>(pick(1, 12)));  // cut short
    if (chance(5) && !text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool chance(int one_in) { return pick(1, one_in) == 1; }

  std::string line_end(bool crlf) { return crlf || chance(20) ? "\r\n" : "\n"; }
  std::string separator() {
    static const char* const forms[] = {" ", " ", " ", "  ", "\t", " \t", "   "};
    return forms[pick(0, 6)];
  }

  std::string digits(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += static_cast<char>('0' + pick(0, 9));
    return s;
  }

  std::string value() {
    if (chance(40)) return rare_or_faulty();
    if (chance(30)) return "-999.99";
    std::string v = chance(4) ? "-" : chance(10) ? "+" : "";
    const int form = pick(0, 9);
    if (form <= 5) {
      v += digits(pick(1, 3)) + "." + digits(pick(0, 6));
    } else if (form == 6) {
      v += digits(pick(1, 8));
    } else if (form == 7) {
      v += "." + digits(pick(1, 5));
    } else if (form == 8) {
      v += digits(pick(1, 2)) + "." + digits(pick(1, 3)) + (chance(2) ? "e" : "E") +
           (chance(2) ? "-" : chance(2) ? "+" : "") + digits(pick(1, 2));
    } else {
      v += digits(pick(18, 30)) + "." + digits(pick(0, 5));  // past the fast path
    }
    return v;
  }

  std::string rare_or_faulty() {
    static const char* const forms[] = {
        "1.5d2", "2q-1", "5.", "+", ".", "1e", "3*2.5", "2*", "1,", ",", "1/", "T", ".f",
        "'7'",   "1a",   "1.2.3", "1-2-3", "e5", "1e99999", "1e999", "\x1a", "(1,2)", "1;2"};
    return forms[pick(0, static_cast<int>(std::size(forms)) - 1)];
  }

  std::mt19937_64 random_;
};

TEST_F(ParallelLoad, RandomLayoutsLoadAsTheFreeFormatReaderLoadsThem) {
  LayoutGenerator generate(20261220);
  for (int n = 0; n < 300 && !HasFailure(); ++n)
    expect_same_loads(generate.grid(), "random layout " + std::to_string(n));
}

// A grid whose values fill more than a few megabytes, whose pages the
// reader touches first a page table's span at a time, before the slices'
// values arrive: loaded as the free-format reader loads it, also where a
// record that is not plain (a comma) leaves the rows after it to that
// reader, in the spans already touched.
TEST(ParallelLoadOfManyValues, TouchesTheirPagesFirstAndLoadsAsTheFreeFormatReader) {
  std::mt19937_64 random(20261221);
  constexpr int ROWS = 600;
  constexpr int COLS = 1201;  // 720,600 values, 5.5 MB
  std::string plain = "0 599 0 1200 1 1\n";
  for (int i = 0; i < ROWS; ++i)
    for (int j = 0; j < COLS; ++j) {
      const auto v = static_cast<std::int64_t>(random() % 20000000) - 10000000;
      plain += std::to_string(v / 100000) + "." + std::to_string(100000 + std::abs(v % 100000)).substr(1);
      plain += (j % 10 == 9 || j + 1 == COLS) ? "\n" : " ";
    }
  std::string with_comma = plain;
  with_comma[with_comma.find(' ', with_comma.size() * 2 / 3)] = ',';
  TempFolder dir;
  PlainRecordReader sequential(SEQUENTIAL);
  for (const std::string* text : {&plain, &with_comma}) {
    const std::string path = dir.write("grid.txt", *text).string();
    const Outcome expected = load_with(path, sequential);
    for (const PlainReadSettings& s : {PlainReadSettings{4, 64 << 10, 0}, PlainReadSettings{7, 4099, 0}}) {
      PlainRecordReader parallel(s);
      const Outcome got = load_with(path, parallel);
      EXPECT_EQ(got.error, expected.error) << s.threads << " threads";
      EXPECT_EQ(got.grid, expected.grid) << s.threads << " threads";
    }
  }
}

// Rows of plain numbers are read by the threads themselves, whatever their
// line ends, up to the first record that is not plain; the unit is left at
// the next record, its line count as if the free-format reader had read them.
struct PlainCase {
  const char* name;
  std::string rows;  // 3 rows of 4 values
  PlainCursor stops_at;
  std::int64_t lines_read;
};

// Reads each case's rows as 3 statements of 4 values, whole records or not,
// and checks where the reader stopped, the lines it read and the values
// placed before the stop (a half-read statement's too unless whole records
// were asked for).
void expect_plain_cases(std::span<const PlainCase> cases, bool whole_records) {
  UnitTable units;
  TempFolder dir;
  PlainRecordReader reader({4, 16, 0});
  for (const PlainCase& c : cases) {
    const std::string path = dir.write("rows.txt", c.rows).string();
    ASSERT_EQ(units.try_open(GRID_UNIT, path, OpenStatus::Old).status, IO_OK);
    double values[12] = {};
    const PlainCursor at = reader.read(units.unit(GRID_UNIT), {3, 4, 0, whole_records}, values);
    EXPECT_EQ(at.statement, c.stops_at.statement) << c.name;
    EXPECT_EQ(at.item, c.stops_at.item) << c.name;
    EXPECT_EQ(units.unit(GRID_UNIT).record_number(), c.lines_read) << c.name;
    const std::size_t read = at.statement * 4 + (whole_records ? 0 : at.item);
    for (std::size_t k = 0; k < read; ++k) EXPECT_EQ(values[k], k + 1.0) << c.name;
    units.unit(GRID_UNIT).close();
  }
}

TEST(PlainRecords, AreReadOnEveryCoreUpToTheFirstRecordThatIsNot) {
  const PlainCase cases[] = {
      {"LF", "1 2 3 4\n5 6 7 8\n9 10 11 12\nnever read\n", {3, 0}, 3},
      {"CR LF", "1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n", {3, 0}, 3},
      {"tabs, blank lines, rows over lines", "1\t2\n\n3 4\n \n5 6 7 8 99\n9 10\n11 12", {3, 0}, 7},
      {"a last line without a line end", "1 2 3 4\n5 6 7 8\n9 10 11 12", {3, 0}, 3},
      {"a comma in the second row", "1 2 3 4\n5 6\n7, 8\n9 10 11 12\n", {1, 2}, 2},
      {"a letter in the first record", "1 2 x 4\n5 6 7 8\n9 10 11 12\n", {0, 0}, 0},
      {"a value short", "1 2 3 4\n5 6 7 8\n9 10 11\n", {2, 3}, 3},
  };
  expect_plain_cases(cases, false);
}

// Asked for whole records, the reader leaves to the free-format reader every
// statement from the first whose record holds more or fewer values.
TEST(PlainRecords, WholeRecordsStopBeforeAStatementOfOtherLines) {
  const PlainCase cases[] = {
      {"whole records", "1 2 3 4\n5 6 7 8\n9 10 11 12\n", {3, 0}, 3},
      {"blank lines between them", "1 2 3 4\n\n \t\n5 6 7 8\n9 10 11 12\n", {3, 0}, 5},
      {"a statement over two lines", "1 2 3 4\n\n5 6\n7 8\n9 10 11 12\n", {1, 0}, 2},
      {"a value too many", "1 2 3 4\n5 6 7 8 9\n10 11 12 13\n", {1, 0}, 1},
      {"the first statement over two lines", "1 2\n3 4\n5 6 7 8\n", {0, 0}, 0},
  };
  expect_plain_cases(cases, true);
}

// Reads points (an integer and four reals a statement) with the free-format
// reader from the unit's next record on, the first from item `from`, into
// `values` until a statement fails; returns its status.
IoStatus read_points(FreeFormatReader& reader, std::uint64_t from, std::vector<double>& values) {
  for (std::uint64_t first = from;; first = 0) {
    if (IoStatus status = reader.try_begin_read()) return status;
    for (std::uint64_t k = first; k < 5; ++k) {
      std::int32_t id = 0;
      double x = 0.0;
      const IoStatus status = k == 0 ? reader.try_read_int32(id) : reader.try_read_real(x);
      if (status != IO_OK) return status;
      values.push_back(k == 0 ? id : x);
    }
    reader.end_read();
  }
}

// Point records read in batches of two by one reader, the rest by the
// free-format reader from where the batches stopped, give the points and
// the failure that the free-format reader alone gives.
TEST(PlainRecords, ReadPointsInBatchesAsTheFreeFormatReaderDoes) {
  UnitTable units;
  constexpr std::int32_t POINT_UNIT = 33;
  std::string plain_lines;
  for (int k = 0; k < 40; ++k)
    plain_lines += std::to_string(k) + " 45." + std::to_string(k) + " -10.25 1e2 " +
                   (k % 3 == 0 ? "1.5 99\n" : k % 3 == 1 ? "2.5\n" : "\n3.5\r\n");
  const LayoutCase cases[] = {
      {"plain points to the end", plain_lines},
      {"integer items with a point or an exponent are truncated",
       plain_lines + "12.7 1 2 3 4\n-0.5 1 2 3 4\n1e3 1 2 3 4\n" + plain_lines},
      {"an identifier out of range: error 64", plain_lines + "2147483648 1 2 3 4\n" + plain_lines},
      {"a point cut short by the end of the file", plain_lines + "7 1 2\n"},
      {"a record that is not plain", plain_lines + "7, 1 2 3 4\n" + plain_lines},
  };
  TempFolder dir;
  PlainRecordReader plain({3, 64, 0});
  for (const LayoutCase& c : cases) {
    const std::string path = dir.write("points.txt", c.text).string();
    ASSERT_EQ(units.try_open(POINT_UNIT, path, OpenStatus::Old).status, IO_OK);
    std::vector<double> expected;
    FreeFormatReader alone(units.unit(POINT_UNIT));
    const IoStatus expected_status = read_points(alone, 0, expected);
    const std::int64_t expected_lines = units.unit(POINT_UNIT).record_number();
    units.unit(POINT_UNIT).close();

    ASSERT_EQ(units.try_open(POINT_UNIT, path, OpenStatus::Old).status, IO_OK);
    std::vector<double> got;
    FreeFormatReader rest(units.unit(POINT_UNIT));
    IoStatus status = IO_OK;
    for (;;) {
      double batch[10] = {};
      const PlainCursor at = plain.read(units.unit(POINT_UNIT), {2, 5, 1}, batch);
      got.insert(got.end(), batch, batch + at.statement * 5 + at.item);
      if (at.statement < 2) {
        status = read_points(rest, at.item, got);
        break;
      }
    }
    EXPECT_EQ(status, expected_status) << c.name;
    EXPECT_EQ(got, expected) << c.name;
    EXPECT_EQ(units.unit(POINT_UNIT).record_number(), expected_lines) << c.name;
    units.unit(POINT_UNIT).close();
  }
}

// A file read by position from where the records not yet handed out
// begin, on several threads, then read on from a later record: the bytes
// are the file's, and the records after the resumption come from the right
// place with the right line numbers.
TEST(ReadAtPosition, ResumesTheRecordsWhereTheReaderStopped) {
  UnitTable units;
  TempFolder dir;
  std::string text;
  std::mt19937_64 random(7);
  while (text.size() < (std::size_t{3} << 20) + 123)
    text += std::to_string(random()) + (random() % 3 == 0 ? "\n" : " ");
  text += "\nlast line\n";
  const std::string path = dir.write("text.txt", text).string();
  ASSERT_EQ(units.try_open(GRID_UNIT, path, OpenStatus::Old).status, IO_OK);
  Unit& u = units.unit(GRID_UNIT);
  std::string_view record;
  std::string seen;
  for (int k = 0; k < 100; ++k) {
    ASSERT_EQ(u.try_read_record(record), IO_OK);
    seen.append(record).append("\n");
  }
  ASSERT_EQ(u.unread_position(), static_cast<std::int64_t>(seen.size()));
  // Pieces read by several threads at once, in no order.
  const std::size_t piece = 1 << 20;
  std::string pieces(text.size() - seen.size(), '\0');
  std::vector<std::thread> readers;
  for (std::size_t at = 0; at < pieces.size(); at += piece)
    readers.emplace_back([&, at] {
      const std::size_t want = std::min(piece, pieces.size() - at);
      EXPECT_EQ(u.read_at(static_cast<std::int64_t>(seen.size() + at), pieces.data() + at, want),
                static_cast<std::int64_t>(want));
    });
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(pieces, text.substr(seen.size()));
  char past_end[8];
  EXPECT_EQ(u.read_at(static_cast<std::int64_t>(text.size()), past_end, sizeof past_end), 0);
  // On from the 1,000th line end after the records read.
  std::size_t resume = seen.size();
  for (int k = 0; k < 1000; ++k) resume = text.find('\n', resume) + 1;
  u.resume_at(static_cast<std::int64_t>(resume), 1000);
  std::string rest;
  while (u.try_read_record(record) == IO_OK) rest.append(record).append("\n");
  EXPECT_EQ(rest, text.substr(resume));
  EXPECT_EQ(u.record_number(), static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')));
  EXPECT_EQ(u.unread_position(), static_cast<std::int64_t>(text.size()));
  units.unit(GRID_UNIT).close();
}

// A fatal report without its traceback, whose addresses differ.
std::string report_lines(const std::string& err) {
  const std::size_t severe = err.find(": severe (");
  if (severe == std::string::npos) return err;
  return err.substr(0, err.find('\n', severe) + 1);
}

// The real program with its own division of the work, on a grid of 3 MB,
// more than the size below which it reads on one thread: the values come
// out right, and faults near the end of the file give the reports of the
// free-format reader.
TEST(ParallelLoadRun, ABigGridLoadsAndFailsAsInTheManual) {
  TempFolder dir;
  // 300 rows of 1000 values, 10 to a line: about 3 MB. Node (i, j) holds
  // i + j / 1000, the point lies on node (151, 501).
  const std::string header = "0 299 0 999 1 1\n";
  std::string body;
  for (int i = 1; i <= 300; ++i)
    for (int j = 1; j <= 1000; ++j) {
      body += std::to_string(i) + "." + std::to_string(1000 + j).substr(1) + "00";
      body += j % 10 == 0 ? "\r\n" : " ";
    }
  dir.write("pts.txt", "7 149.0 500.0 10.0 1.0\n");
  const std::string answers = "grid.txt\npts.txt\nout.txt\n";

  dir.write("grid.txt", header + body);
  ProgramRun run = testing::run_program(dir.path(), answers);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Row 151 lies at latitude 299 - 150 = 149; its value 151.501.
  EXPECT_EQ(dir.read("out.txt").substr(59), " 151.501\r\n");

  const std::string grid_report = ", unit 12, file " + (dir.path() / "grid.txt").string() + "\n";
  dir.write("grid.txt", header + body.substr(0, body.rfind(' ')) + "\r\n");
  run = testing::run_program(dir.path(), answers);
  EXPECT_EQ(run.exit_status, 24);
  EXPECT_EQ(report_lines(run.err), "quilmeran: severe (24): end-of-file during read" + grid_report);

  std::string faulty = body;
  faulty[faulty.rfind('.', faulty.size() - 2000)] = 'x';
  dir.write("grid.txt", header + faulty);
  run = testing::run_program(dir.path(), answers);
  EXPECT_EQ(run.exit_status, 59);
  EXPECT_EQ(report_lines(run.err), "quilmeran: severe (59): list-directed I/O syntax error" + grid_report);
}

}  // namespace
}  // namespace quilmeran
