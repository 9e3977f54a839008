// Opening, writing, rewinding and closing units.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "fatal_failure.hpp"
#include "run_program.hpp"
#include "runtime/own_symbols.hpp"
#include "io/unit.hpp"

namespace quilmeran {
namespace {

// Drives a UnitTable against real files, in a temporary folder that is the working directory for
// the length of each test. The try_ calls hand back an error number, while a failing plain open
// throws a FatalFailure carrying the same number, from which the exit status and the report are
// made. The tests check refused opens, the name a unit shows, where writing cuts a file and where
// a record ends. The Traceback tests at the end need no unit: they go from a code address to a
// symbol, and from a demangled symbol to the short routine name.
constexpr std::int32_t TEST_UNIT = 31;

// Unit numbers 31 and 32 are the ones closed after each test; a test that connects another must
// close it itself.
class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::current_path(dir_.path()); }
  void TearDown() override {
    // Runs after failed tests too, with the units connected or not, so the results are dropped.
    // The working directory is put back last, before dir_ is destroyed.
    static_cast<void>(units.unit(TEST_UNIT).try_close());
    static_cast<void>(units.unit(TEST_UNIT + 1).try_close());
    std::filesystem::current_path(original_);
  }
  std::string here(const std::string& name) const { return (dir_.path() / name).string(); }

  // Read when the fixture is built, before SetUp changes the directory. Members are destroyed in
  // reverse order, so units goes before the folder its files lie in.
  std::filesystem::path original_ = std::filesystem::current_path();
  testing::TempFolder dir_;
  UnitTable units;
};

TEST_F(UnitTest, OpenRefusalsBecomeErrorNumbers) {
  dir_.write("file.txt", "x\n");
  std::filesystem::create_directory(dir_.path() / "folder");
  // The lengths matter: 300 characters exceed the 255 bytes Linux file systems commonly allow for
  // one name, and the 3 given with "a\0b" keeps the NUL that a plain literal would end at.
  struct Case {
    std::string name;
    OpenStatus status;
    IoStatus expected;
  } cases[] = {
      {"missing.txt", OpenStatus::Old, ERR_FILE_NOT_FOUND},
      {"nofolder/x.txt", OpenStatus::Unknown, ERR_FILE_NOT_FOUND},
      {"file.txt/x", OpenStatus::Unknown, ERR_FILE_NOT_FOUND},  // not a folder
      {std::string(50, ' '), OpenStatus::Old, ERR_FILE_NOT_FOUND},  // empty name
      {"folder", OpenStatus::Old, ERR_PERMISSION},
      {std::string(300, 'n'), OpenStatus::Unknown, ERR_FILE_NAME},
      {std::string("a\0b", 3), OpenStatus::Unknown, ERR_FILE_NAME},
      {"file.txt", OpenStatus::Old, IO_OK},
      {"new.txt", OpenStatus::Unknown, IO_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(units.try_open(TEST_UNIT, c.name, c.status).status, c.expected)
        << c.name;
    EXPECT_EQ(units.unit(TEST_UNIT).is_connected(), c.expected == IO_OK) << c.name;
    // Also reached after a refused open, so closing a unit that is not connected must not throw.
    units.unit(TEST_UNIT).close();
  }
}

TEST_F(UnitTest, NamesAreTrimmedAndShownAsFullPaths) {
  std::filesystem::create_directory(dir_.path() / "a");
  // Trailing NULs go as trailing blanks do: 9 bytes are the 7 of "out.txt" and two NULs. A console
  // or null name counts in either case, and "con.dat" shows that an extension does not make it a
  // file; PRN is an ordinary file here.
  struct Case {
    std::string typed;
    std::string file_name;
  } cases[] = {
      {"   out.txt" + std::string(40, ' '), here("out.txt")},
      {"./a//../out.txt", here("out.txt")},
      {std::string("out.txt\0\0", 9), here("out.txt")},
      {"CON", "CON"},
      {"con.dat", "CON"},
      {"CONIN$", "CONIN$"},
      {"nul", "NUL"},
      {"ERR.txt", here("ERR.txt")},
      {"PRN", here("PRN")},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(units.try_open(TEST_UNIT, c.typed, OpenStatus::Unknown).status,
              IO_OK)
        << c.typed;
    EXPECT_EQ(units.unit(TEST_UNIT).file_name(), c.file_name);
    units.unit(TEST_UNIT).close();
    EXPECT_EQ(units.unit(TEST_UNIT).file_name(), "");
  }
  // A tab is not a blank: it stays in the name.
  ASSERT_EQ(units.try_open(TEST_UNIT, "\tx", OpenStatus::Unknown).status,
            IO_OK);
  EXPECT_EQ(units.unit(TEST_UNIT).file_name(), here("\tx"));
}

TEST_F(UnitTest, AConnectedFileCannotBeOpenedAgain) {
  dir_.write("shared.txt", "x\n");
  ASSERT_EQ(units.try_open(TEST_UNIT, "shared.txt", OpenStatus::Old).status,
            IO_OK);
  // A different unit and a different status make no difference; the same call succeeds once the
  // first unit is closed.
  EXPECT_EQ(
      units.try_open(TEST_UNIT + 1, "shared.txt", OpenStatus::Unknown).status,
      ERR_OPEN_FAILURE);
  units.unit(TEST_UNIT).close();
  EXPECT_EQ(
      units.try_open(TEST_UNIT + 1, "shared.txt", OpenStatus::Unknown).status,
      IO_OK);
}

// The first record after an open or a rewind cuts the file after it.
TEST_F(UnitTest, WritingCutsTheOldTailOnce) {
  dir_.write("out.txt", "0123456789abcdef\n");
  units.open(TEST_UNIT, "out.txt", OpenStatus::Unknown);
  Unit& u = units.unit(TEST_UNIT);
  u.write_record("AB\r\n");
  // Read while the unit is still connected, so the record must already be in the file. Without the
  // cut, 13 of the old 17 bytes would follow these 4.
  EXPECT_EQ(dir_.read("out.txt"), "AB\r\n");
  u.write_record("CD\r\n");
  units.unit(TEST_UNIT).rewind();
  std::string_view record;
  u.read_record(record);
  EXPECT_EQ(record, "AB");
  u.read_record(record);
  EXPECT_EQ(record, "CD");
  EXPECT_EQ(u.try_read_record(record), IO_END_OF_FILE);
  units.unit(TEST_UNIT).rewind();
  // The rewind makes the next write a first one again: it replaces AB and also removes CD.
  u.write_record("EF\r\n");
  EXPECT_EQ(dir_.read("out.txt"), "EF\r\n");
}

TEST_F(UnitTest, RecordsEndAtLineFeedsWithOrWithoutCarriageReturn) {
  // Five records: "a", "b", an empty one, the lone Ctrl-Z and "last\r". The final one has no line
  // feed, so its carriage return is kept as data.
  dir_.write("in.txt", std::string("a\r\nb\n\n\x1a\nlast\r"));
  units.open(TEST_UNIT, "in.txt", OpenStatus::Old);
  Unit& u = units.unit(TEST_UNIT);
  std::string_view record;
  const char* expected[] = {"a", "b", ""};
  for (const char* e : expected) {
    ASSERT_EQ(u.try_read_record(record), IO_OK);
    EXPECT_EQ(record, e);
  }
  // A record of one Ctrl-Z reads as the end of the file.
  EXPECT_EQ(u.try_read_record(record), IO_END_OF_FILE);
  ASSERT_EQ(u.try_read_record(record), IO_OK);
  EXPECT_EQ(record, "last\r");
  // The Ctrl-Z record is counted although it read as the end of the file; reading went on after
  // it.
  EXPECT_EQ(u.record_number(), 5);
  EXPECT_EQ(u.try_read_record(record), IO_END_OF_FILE);
}

TEST_F(UnitTest, ARecordLongerThanTheReadBlock) {
  const std::string line(3'000'000, 'z');
  dir_.write("long.txt", line + "\nshort\n");
  units.open(TEST_UNIT, "long.txt", OpenStatus::Old);
  std::string_view record;
  units.unit(TEST_UNIT).read_record(record);
  EXPECT_EQ(record, line);
  // The short record shows that reading resumes exactly after the long one's line feed.
  units.unit(TEST_UNIT).read_record(record);
  EXPECT_EQ(record, "short");
}

TEST_F(UnitTest, FatalFailuresCarryTheUnitAndReportWithTheErrorNumber) {
  const FatalFailure missing = testing::expect_failure(
      [this] { units.open(TEST_UNIT, "missing/x", OpenStatus::Unknown); });
  EXPECT_EQ(missing.error(), 29);
  EXPECT_EQ(fatal_exit_status(missing), 29);
  EXPECT_TRUE(missing.has_unit());
  EXPECT_EQ(missing.unit_number(), TEST_UNIT);
  EXPECT_TRUE(missing.file_name().ends_with("/missing/x")) << missing.file_name();
  // The pattern is a regular expression: " {14}" means fourteen blanks, and ".*" takes in whatever
  // the temporary folder is called.
  EXPECT_TRUE(testing::report_matches(
      missing, "quilmeran: severe \\(29\\): file not found, unit 31, file /.*/missing/x\n"
               "Image {14}PC {8}Routine {12}Line {8}Source {13}\n"));
  // Another command's report names that command.
  EXPECT_TRUE(fatal_report_text(missing, "quilmeran-grid")
                  .starts_with("quilmeran-grid: severe (29): file not found, unit 31, file /"));

  // Thrown outside any unit, so the report has neither unit nor file.
  const FatalFailure memory = testing::expect_failure([] { throw_failure(ERR_NO_MEMORY); });
  EXPECT_FALSE(memory.has_unit());
  EXPECT_EQ(fatal_exit_status(memory), 41);
  EXPECT_TRUE(testing::report_matches(memory,
                                      "quilmeran: severe \\(41\\): insufficient virtual memory\n"));
}

// The traceback's routine column has 17 characters: the routine's own name
// must survive the namespaces, classes, templates and parameters around it.
TEST(Traceback, RoutineNameOfADemangledSymbol) {
  const struct {
    std::string_view symbol, name;
  } cases[] = {
      {"main", "main"},  // a C name, not mangled
      {"quilmeran::Unit::fail_io(int)", "fail_io"},
      {"quilmeran::FreeFormatReader::try_read_real(double&) const", "try_read_real"},
      {"quilmeran::(anonymous namespace)::end_points(quilmeran::FreeFormatReader const&)",
       "end_points"},
      {"void std::vector<int, std::allocator<int> >::emplace_back<int>(int&&)", "emplace_back<int>"},
      {"quilmeran::Grid::operator()(int, int) const", "operator()"},
      {"bool quilmeran::operator< <double>(quilmeran::A<double> const&)", "operator< <double>"},
      // A lambda is named by the routine it stands in.
      {"quilmeran::ThreadPool::ThreadPool(unsigned int)::{lambda()#1}::operator()() const",
       "ThreadPool"},
  };
  // Parentheses and angle brackets do not always end a name: those of "(anonymous namespace)",
  // "operator()" and "operator<" are not parameters or template arguments, and a "::" inside
  // template arguments does not separate scopes.
  for (const auto& c : cases) EXPECT_EQ(detail::own_name(c.symbol), c.name) << c.symbol;
}

// A routine of this file alone, which no dynamic symbol names.
[[gnu::noinline]] int local_routine(int x) { return x * 3 + 1; }

// The executable's own table names a routine local to its file at any byte
// of its code, and nothing outside the program's code.
TEST(Traceback, OwnSymbolsNameTheRoutinesLocalToTheirFile) {
  const detail::OwnSymbols own;
  const auto* const code = reinterpret_cast<const char*>(&local_routine);
  // The second address lies inside the routine, so a lookup that matched only start addresses
  // would fail.
  for (const char* at : {code, code + 1}) {
    const char* const symbol = own.routine_at(at);
    ASSERT_NE(symbol, nullptr) << "the test executable has lost its symbol table";
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter; it returns null
    // for a name it cannot demangle.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(symbol, nullptr, nullptr, &status), &std::free);
    ASSERT_NE(demangled, nullptr) << symbol;
    EXPECT_EQ(detail::own_name(demangled.get()), "local_routine") << demangled.get();
  }
  const int on_the_stack = local_routine(1);
  const auto in_the_heap = std::make_unique<int>(on_the_stack);
  EXPECT_EQ(own.routine_at(&on_the_stack), nullptr);
  EXPECT_EQ(own.routine_at(in_the_heap.get()), nullptr);
  EXPECT_EQ(own.routine_at(reinterpret_cast<const void*>(&::getpid)), nullptr);  // the C library's
}

}  // namespace
}  // namespace quilmeran
