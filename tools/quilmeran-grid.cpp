// quilmeran-grid: text grids to and from the raster formats of GDAL.
#include "gridconv/grid_tool.hpp"

int main(int argc, char** argv) { return quilmeran::run_grid_tool(argc, argv); }
