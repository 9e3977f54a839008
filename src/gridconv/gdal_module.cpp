#include "gridconv/gdal_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/command_failure.hpp"

namespace quilmeran::gridconv {

namespace {

// The folder of the running executable, found through the system's own
// link to it, so that a build folder and an install both work wherever
// they lie; "" when the system does not say.
std::string executable_folder() {
  std::vector<char> name(4096);
  for (;;) {
    const ssize_t got = ::readlink("/proc/self/exe", name.data(), name.size());
    if (got < 0) return "";
    if (static_cast<std::size_t>(got) < name.size()) {
      const std::string path(name.data(), static_cast<std::size_t>(got));
      return path.substr(0, path.rfind('/') + 1);
    }
    name.resize(name.size() * 2);
  }
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

int run_gdal_module(const char* from_executable, int argc, char** argv) {
  const std::string folder = executable_folder();
  std::string path = folder + GDAL_MODULE_FILE;
  if (!exists(path)) path = folder + from_executable + "/" + GDAL_MODULE_FILE;
  // Held to the end of the process: GDAL's threads and handlers outlive the call.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    throw CommandFailure("the GDAL part of quilmeran-grid cannot be loaded (" +
                          std::string(why == nullptr ? path : why) +
                          "): reinstall the quilmeran-grid package");
  }
  using Entry = int (*)(int, char**);
  const auto entry = reinterpret_cast<Entry>(::dlsym(module, GDAL_MODULE_ENTRY));
  if (entry == nullptr)
    throw CommandFailure("the GDAL part of quilmeran-grid (" + path + ") has no entry point " +
                          GDAL_MODULE_ENTRY + ": reinstall the quilmeran-grid package");
  return entry(argc, argv);
}

}  // namespace quilmeran::gridconv
