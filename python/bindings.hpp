// The module's parts, each adding its classes and functions to the module.
#pragma once

#include <pybind11/pybind11.h>

#include "app/statistics.hpp"

namespace quilmeran::python {

namespace py = pybind11;

// quilmeran.Error and the translation of the library's failures into it.
void bind_failures(py::module_& m);
// quilmeran.Grid and its sample.
void bind_grid(py::module_& m);
// read_result, statistics and fit.
void bind_results(py::module_& m);
// run.
void bind_run(py::module_& m);

// The program's six statistics under the keys of the report's summary for
// scripts (npnts, min, max, av, sig, rms), NaN where there is none.
py::dict statistics_dict(const DiffStats& s);

}  // namespace quilmeran::python
