// Runs the real executable on real files in a temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quilmeran::testing {

struct ProgramRun {
  std::string out;   // standard output, byte for byte
  std::string err;   // standard error
  int exit_status = -1;  // the exit status, or 128 + the signal that ended it
};

// A fresh temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file in the folder and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Runs the program in `folder` with `input` on standard input.
ProgramRun run_program(const std::filesystem::path& folder, const std::string& input,
                       const std::vector<std::string>& args = {});

// The path of the executable under test.
std::filesystem::path program_path();

}  // namespace quilmeran::testing
