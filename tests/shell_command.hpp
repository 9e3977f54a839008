// Runs a tool of the system (cmake, cpack, groff, dpkg-deb) through the shell.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace quilmeran::testing {

struct CommandResult {
  std::string out;
  std::string err;
  int exit_status = -1;
};

// A word for the shell that stands for exactly this text.
inline std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command line in `scratch`, which receives its output files
// and the empty file that is its standard input.
inline CommandResult run_command(const std::string& command, const std::filesystem::path& scratch) {
  const std::filesystem::path in = scratch / "command.in";
  const std::filesystem::path out = scratch / "command.out";
  const std::filesystem::path err = scratch / "command.err";
  std::ofstream(in, std::ios::binary).close();
  const std::string line = "cd " + shell_quoted(scratch.string()) + " && { " + command + "; } > " +
                           shell_quoted(out.string()) + " 2> " + shell_quoted(err.string()) +
                           " < " + shell_quoted(in.string());
  const int status = std::system(line.c_str());
  CommandResult r;
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Whether a program of this name is on the search path. What the lookup
// prints is read and dropped here.
inline bool have_program(const std::string& name) {
  FILE* lookup = ::popen(("command -v " + shell_quoted(name) + " 2>&1").c_str(), "r");
  if (lookup == nullptr) return false;
  char block[256];
  while (std::fread(block, 1, sizeof block, lookup) > 0) {
  }
  const int status = ::pclose(lookup);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quilmeran::testing
