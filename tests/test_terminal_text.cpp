// Text from names and files as the three commands show it: on a terminal,
// each byte that could steer the terminal (a control, a bidirectional
// control, a byte of no well-formed character) as \xHH; through a pipe, as
// written, for scripts and logs. And the strict reading's quote of a line
// that is not a point, the same on both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.hpp"
#include "runtime/terminal_text.hpp"

namespace quilmeran::testing {
namespace {

TEST(TerminalText, WhichCharactersATerminalShows) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t length;
    bool shown;
  } cases[] = {
      {"a letter", "a", 1, true},
      {"a tab", "\t", 1, false},
      {"escape", "\x1b[2J", 1, false},
      {"DEL", "\x7f", 1, false},
      {"e acute", "\xc3\xa9", 2, true},
      {"no-break space, just above C1", "\xc2\xa0", 2, true},
      {"C1 control sequence introducer", "\xc2\x9b", 2, false},
      {"the first C1", "\xc2\x80", 2, false},
      {"a lone C1 byte", "\x9b" "1m", 1, false},
      {"a lone continuation byte", "\x80", 1, false},
      {"an overlong slash", "\xc0\xaf", 1, false},
      {"an overlong three-byte form", "\xe0\x80\xaf", 1, false},
      {"a surrogate", "\xed\xa0\x80", 1, false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 1, false},
      {"a sequence cut short", "\xe2\x82", 1, false},
      {"0xFF", "\xff", 1, false},
      {"euro sign", "\xe2\x82\xac", 3, true},
      {"U+2029, before the bidirectional controls", "\xe2\x80\xa9", 3, true},
      {"U+202A", "\xe2\x80\xaa", 3, false},
      {"U+202E, right-to-left override", "\xe2\x80\xae", 3, false},
      {"U+202F, after them", "\xe2\x80\xaf", 3, true},
      {"U+2066", "\xe2\x81\xa6", 3, false},
      {"U+2069", "\xe2\x81\xa9", 3, false},
      {"U+206A", "\xe2\x81\xaa", 3, true},
      {"a four-byte character", "\xf0\x9f\x8c\x8d", 4, true},
  };
  for (const Case& c : cases) {
    const TextCharacter got = character_at(c.text, 0);
    EXPECT_EQ(got.length, c.length) << c.name;
    EXPECT_EQ(got.shown, c.shown) << c.name;
  }
}

TEST(TerminalText, QuotedLineCutByCharacters) {
  EXPECT_EQ(quoted_text("a\xe2\x80\xae" "b\xc2\x9b" "c\xff" "d\te\x1b" "f", 60), "a?b?c?d?e?f");
  // The cut counts characters, and none is split.
  const std::string a59(59, 'a');
  EXPECT_EQ(quoted_text(a59 + "\xc3\xa9" "bc", 60), a59 + "\xc3\xa9");
  EXPECT_EQ(quoted_text(a59 + "a\xc3\xa9", 60), a59 + "a");
  EXPECT_EQ(quoted_text(std::string(30, 'x') + std::string(40, '\xff'), 60),
            std::string(30, 'x') + std::string(30, '?'));
}

// Every kind of byte at once: an OSC title, BEL, a clear-screen sequence, a
// C1 control, a right-to-left override, a malformed byte, and a character
// that is shown as it is.
const std::string HOSTILE = "x\x1b]0;PWNED\a\x1b[2J\xc2\x9b\xe2\x80\xae\xff\xc3\xa9.txt";
const std::string HOSTILE_SHOWN =
    "x\\x1B]0;PWNED\\x07\\x1B[2J\\xC2\\x9B\\xE2\\x80\\xAE\\xFF\xc3\xa9.txt";

struct Diagnostic {
  const char* what;
  std::filesystem::path program;
  std::vector<std::string> args;
  int status;
};

// One diagnostic of each path of each command that names a file or an
// option as given: the program's line for a file it cannot open, its fatal
// report, a wrong option; the companions' failures.
std::vector<Diagnostic> diagnostics() {
  std::vector<Diagnostic> rows = {
      {"quilmeran: a point file it cannot open", QUILMERAN_EXE,
       {"-q", "grid.txt", HOSTILE, "out.txt"}, 29},
      {"quilmeran: the fatal report of a result file it cannot open", QUILMERAN_EXE,
       {"-q", "grid.txt", "pts.txt", "no/" + HOSTILE}, 29},
      {"quilmeran: a wrong option", QUILMERAN_EXE, {"--" + HOSTILE}, 2},
      {"quilmeran-report: a result file it cannot read", QUILMERAN_REPORT_EXE, {HOSTILE}, 1},
  };
#ifdef QUILMERAN_GRID_TOOL
  rows.push_back({"quilmeran-grid: a raster it cannot open", QUILMERAN_GRID_EXE,
                  {"info", HOSTILE}, 1});
#endif
  return rows;
}

TEST(TerminalText, DiagnosticsOfEveryCommandOnATerminalAndThroughAPipe) {
  TempFolder dir;
  dir.write("grid.txt", "50.0 51.0 10.0 11.5 0.5 0.5\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  dir.write("pts.txt", "1 50.3 10.2 0 0\n");
  for (const Diagnostic& d : diagnostics()) {
    SCOPED_TRACE(d.what);
    RunOptions options;
    options.program = d.program;
    options.args = d.args;
    const ProgramRun piped = run_program(dir.path(), "", options);
    EXPECT_EQ(piped.exit_status, d.status) << piped.err;
    EXPECT_NE(piped.err.find(HOSTILE), std::string::npos) << piped.err;
    options.error_on_terminal = true;
    const ProgramRun shown = run_program(dir.path(), "", options);
    EXPECT_EQ(shown.exit_status, d.status) << shown.err;
    EXPECT_NE(shown.err.find(HOSTILE_SHOWN), std::string::npos) << shown.err;
    for (const char c : {'\x1b', '\a', '\xff', '\x9b'})
      EXPECT_EQ(shown.err.find(c), std::string::npos) << shown.err;
    // Nothing else changes: the same text with the name shown safe.
    std::string expected = piped.err;
    for (std::size_t at = expected.find(HOSTILE); at != std::string::npos;
         at = expected.find(HOSTILE, at + HOSTILE_SHOWN.size()))
      expected.replace(at, HOSTILE.size(), HOSTILE_SHOWN);
    EXPECT_EQ(shown.err.substr(0, shown.err.find("Image ")),
              expected.substr(0, expected.find("Image ")));
  }
}

TEST(TerminalText, StrictQuotesShowNoControlOnATerminalOrThroughAPipe) {
  TempFolder dir;
  dir.write("grid.txt", "50.0 51.0 10.0 11.5 0.5 0.5\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  const std::string a58(58, 'a');
  dir.write("pts.txt",
            "bad\xc2\x9b[2J line\n"
            "\xe2\x80\xae" "desrever \xff\xfe\n"
            "caf\xc3\xa9 \tau lait\n" +
                a58 + "\xc3\xa9\xc3\xa9\xc3\xa9\n"
                "1 50.3 10.2 0 0\n");
  const std::string expected =
      "quilmeran: pts.txt:1: not a point (five numbers: id lat lon height observed): "
      "\"bad?[2J line\"\n"
      "quilmeran: pts.txt:2: not a point (five numbers: id lat lon height observed): "
      "\"?desrever ??\"\n"
      "quilmeran: pts.txt:3: not a point (five numbers: id lat lon height observed): "
      "\"caf\xc3\xa9 ?au lait\"\n"
      "quilmeran: pts.txt:4: not a point (five numbers: id lat lon height observed): \"" +
      a58 + "\xc3\xa9\xc3\xa9\"\n"
      "quilmeran: 4 lines of pts.txt are not points and were skipped\n";
  RunOptions options;
  options.args = {"-q", "--strict", "grid.txt", "pts.txt", "out.txt"};
  const ProgramRun piped = run_program(dir.path(), "", options);
  EXPECT_EQ(piped.exit_status, 65);
  EXPECT_EQ(piped.err, expected);
  options.error_on_terminal = true;
  const ProgramRun shown = run_program(dir.path(), "", options);
  EXPECT_EQ(shown.exit_status, 65);
  EXPECT_EQ(shown.err, expected);
}

}  // namespace
}  // namespace quilmeran::testing
