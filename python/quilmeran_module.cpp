// The module quilmeran: the suite's library from Python.
#include "bindings.hpp"
#include "runtime/fatal_report.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the suite"
#endif

PYBIND11_MODULE(quilmeran, m) {
  using namespace quilmeran::python;
  m.doc() =
      "Geoid models and their comparisons, by the quilmeran suite's own library.\n\n"
      "    import quilmeran\n"
      "    grid = quilmeran.Grid('egm96_15.gtx')        # a text grid or a raster\n"
      "    n = grid.sample(lon, lat, method='bicubic')  # numpy arrays in, float64 out\n\n"
      "Grid loads a model as `quilmeran-grid sample` does, and its sample gives\n"
      "the same doubles; run makes the program's comparison run and writes the\n"
      "same result file as `quilmeran -q`; read_result, statistics and fit are\n"
      "the report's reading and computations (quilmeran-report), with the keys\n"
      "of its summary for scripts. Failures raise quilmeran.Error.";
  m.attr("__version__") = QUILMERAN_VERSION;
  // A failure is raised with its report's first line; the traceback of the
  // library's routines is of no use there.
  quilmeran::show_traceback(false);
  bind_failures(m);
  bind_grid(m);
  bind_results(m);
  bind_run(m);
}
