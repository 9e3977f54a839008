// The converter's commands that need GDAL, in a module of their own: the
// executable loads it, and with it GDAL's libraries, only when a command
// reads or writes a raster.
#pragma once

namespace quilmeran::gridconv {

// The module's one entry point: the command's main, with GDAL.
inline constexpr const char* GDAL_MODULE_ENTRY = "quilmeran_grid_gdal_main";
inline constexpr const char* GDAL_MODULE_FILE = "quilmeran-grid-gdal.so";

// Loads the module, from the executable's own folder or from
// `from_executable` (a folder relative to it, the install's private library
// folder), and runs the command line there; returns its exit status. Throws
// CommandFailure when there is no module to load or it has no entry point.
int run_gdal_module(const char* from_executable, int argc, char** argv);

}  // namespace quilmeran::gridconv
