// The report's own reading and computations: result files read back, the
// statistics and the fitted surfaces, as dicts with the keys of the
// report's summary for scripts.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "array_args.hpp"
#include "bindings.hpp"
#include "library_failure.hpp"
#include "report/file_analysis.hpp"
#include "report/result_file.hpp"
#include "report/surface_fits.hpp"

namespace quilmeran::python {

namespace {

// A vector's elements handed to numpy as they are, the vector kept alive
// by the array.
template <class T>
py::array to_numpy(std::vector<T>&& values, py::dtype type = py::dtype::of<T>()) {
  // The moved vector goes to the heap so that it can outlive this call. From here on size and data
  // must come from `kept`, as `values` has been emptied by the move.
  auto* kept = new std::vector<T>(std::move(values));
  // The capsule's destructor frees the vector. Passed as the array's base below, it lives as long
  // as the array or a view of it, and it also makes numpy use the memory without copying.
  const py::capsule owner(kept, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array(type, {static_cast<py::ssize_t>(kept->size())}, {py::ssize_t{sizeof(T)}},
                   kept->data(), owner);
}

py::list to_list(const std::vector<double>& values) {
  py::list list;
  for (const double v : values) list.append(v);
  return list;
}

// Reads the records into one vector per field without the interpreter's lock, then hands each
// vector to numpy. No Python object may be touched inside the inner block, which is why the name
// is converted before it and the dict is built after it.
py::dict read_result(const py::object& name) {
  const std::string path = file_name(name);
  std::vector<std::int32_t> id;
  std::vector<double> lat, lon, height, difference, observed, interpolated;
  std::vector<std::uint8_t> has_value;
  {
    // A file that the reader refuses throws CommandFailure, raised as the
    // report's failures are.
    py::gil_scoped_release release;
    report::ResultFileReader reader;
    reader.open(path);
    // Sets capacity alone; the vectors still grow by push_back, so the lengths follow the records
    // really read and not the expected count.
    for (auto* v : {&lat, &lon, &height, &difference, &observed, &interpolated})
      v->reserve(reader.records_expected());
    ResultRecord r;
    // One push per column for each record keeps the columns equally long, so index i means the
    // same record in every array of the dict.
    while (reader.next(r)) {
      id.push_back(r.id);
      lat.push_back(r.lat);
      lon.push_back(r.lon);
      height.push_back(r.height);
      difference.push_back(r.difference);
      observed.push_back(r.observed);
      interpolated.push_back(r.interpolated);
      // Kept as bytes of 0 or 1 because std::vector<bool> packs its elements and has no data() to
      // give numpy. The bool dtype given below also takes one byte an element, so the memory fits
      // as it is.
      has_value.push_back(reader.has_grid_value() ? 1 : 0);
    }
  }
  py::dict d;
  d["id"] = to_numpy(std::move(id));
  d["lat"] = to_numpy(std::move(lat));
  d["lon"] = to_numpy(std::move(lon));
  d["height"] = to_numpy(std::move(height));
  d["difference"] = to_numpy(std::move(difference));
  d["observed"] = to_numpy(std::move(observed));
  d["interpolated"] = to_numpy(std::move(interpolated));
  d["has_value"] = to_numpy(std::move(has_value), py::dtype("bool"));
  return d;
}

// The values of one array-like, or of those elements whose flag is set, in
// C order.
std::vector<double> selected(py::handle values, py::handle flags) {
  // Without flags there is one array, and the walk below must not ask for a second.
  std::vector<py::array> arrays = {as_doubles(values, "difference")};
  if (!flags.is_none()) {
    arrays.push_back(as_flags(flags, "has_value"));
    // Shapes have to be equal, not merely broadcast: one difference with five flags would
    // otherwise be counted up to five times. The number of dimensions is compared first because
    // std::equal reads as many lengths from the second shape as the first one has.
    if (arrays[1].ndim() != arrays[0].ndim() ||
        !std::equal(arrays[0].shape(), arrays[0].shape() + arrays[0].ndim(), arrays[1].shape()))
      throw py::value_error("has_value must have the shape of difference");
  }
  const Broadcast b(arrays, {"difference", "has_value"});
  std::vector<double> out;
  // An upper bound, reached when no element is left out.
  out.reserve(b.size());
  b.walk(0, b.size(), [&](std::size_t, const py::ssize_t* offsets) {
    // The size test comes first, so data(1) is read only when flags were given. NaN differences
    // are kept here, unlike in fit, which drops them.
    if (arrays.size() == 1 || *(b.data(1) + offsets[1]) != 0)
      out.push_back(read_double(b.data(0), offsets[0]));
  });
  return out;
}

// selected copies the values into a vector of its own, so the computation can run without the
// interpreter's lock and is not affected if Python code changes the input arrays meanwhile.
py::dict statistics(const py::object& difference, const py::object& has_value) {
  std::vector<double> values = selected(difference, has_value);
  report::StatisticsOf s;
  {
    py::gil_scoped_release release;
    // The vector is given away here and must not be used afterwards.
    s = report::statistics_of(std::move(values));
  }
  py::dict d = statistics_dict(s.stats);
  d["median"] = s.quantiles.median;
  d["mad"] = s.quantiles.mad;
  d["p02"] = s.quantiles.p02;
  d["p05"] = s.quantiles.p05;
  d["p95"] = s.quantiles.p95;
  d["p98"] = s.quantiles.p98;
  return d;
}

// Gathers the usable points under the interpreter's lock, fits one model without it and builds the
// dict with the lock held again. The model number is checked before the arrays are converted.
py::dict fit(const py::object& lat, const py::object& lon, const py::object& difference, int model) {
  if (!report::is_surface_model(model))
    throw py::value_error("model takes 1, 3, 4 or 5, not " + std::to_string(model));
  // Has to live as long as `b`, which points into these arrays. The order fixes the indices used
  // in the walk: 0 latitude, 1 longitude, 2 difference.
  const std::vector<py::array> arrays = {as_doubles(lat, "lat"), as_doubles(lon, "lon"),
                                         as_doubles(difference, "difference")};
  const Broadcast b(arrays, {"lat", "lon", "difference"});
  std::vector<report::AnalysisPoint> points;
  points.reserve(b.size());
  // As the report takes them: the points whose difference is a number.
  b.walk(0, b.size(), [&](std::size_t i, const py::ssize_t* offsets) {
    const double d = read_double(b.data(2), offsets[2]);
    // Drops NaN and infinite differences. A kept point is numbered by its place in the whole
    // input, from 1, so gaps remain: differences 0.1, NaN, 0.3 give points 1 and 3.
    if (std::isfinite(d))
      points.push_back({read_double(b.data(0), offsets[0]), read_double(b.data(1), offsets[1]), d,
                        static_cast<std::int64_t>(i) + 1, 0});
  });
  report::SurfaceFit f;
  {
    py::gil_scoped_release release;
    const int models[] = {model};
    // One model is asked for, so its fit is the first element; at() would throw rather than read
    // past an empty result.
    f = report::fit_surfaces(points, models, nullptr).all.at(0);
  }
  py::dict d;
  d["model"] = f.model;
  // A fit that was not made is returned, not raised. The dict then has just model, parameters and
  // reason, so a caller should test parameters for None before reading the other keys.
  if (!f.made) {
    d["parameters"] = py::none();
    d["reason"] = f.reason;
    return d;
  }
  d["parameters"] = to_list(f.parameters);
  d["standard_errors"] = to_list(f.standard_errors);
  d["condition"] = f.condition;
  py::dict r = statistics_dict(f.residuals);
  // The shared helper puts npnts in, but the residuals' documented keys leave it out.
  r.attr("pop")("npnts");
  d["residuals"] = r;
  return d;
}

}  // namespace

// Lies outside the unnamed namespace because run and the translation of failures build their
// statistics with it too, which keeps the keys the same in all three. It creates Python objects,
// so the interpreter's lock must be held.
py::dict statistics_dict(const DiffStats& s) {
  py::dict d;
  d["npnts"] = s.npnts;
  d["min"] = s.min;
  d["max"] = s.max;
  d["av"] = s.av;
  d["sig"] = s.sig;
  d["rms"] = s.rms;
  return d;
}

void bind_results(py::module_& m) {
  m.def("read_result", &read_result, py::arg("path"),
        "read_result(path) -> dict\n\n"
        "A result file of the program, read record by record by the program's own\n"
        "reader, every field checked. Returns a dict of numpy arrays, one element\n"
        "a record: id (int32), lat, lon, height, difference, observed,\n"
        "interpolated (float64, each as written, -999.99 included), and has_value\n"
        "(bool): whether the point had a grid value, by the rule of the program's\n"
        "statistics (an interpolated value written as -999.990 marks none).\n"
        "Raises quilmeran.Error (code 1) for a file that cannot be read or a\n"
        "record that is not a result record, naming its line.");
  m.def("statistics", &statistics, py::arg("difference"), py::arg("has_value") = py::none(),
        "statistics(difference, has_value=None) -> dict\n\n"
        "The statistics of differences as the program prints them (npnts, min,\n"
        "max, av, sig, rms, summed in the order given) and the report's robust\n"
        "ones (median, mad: the median absolute deviation, unscaled; p02, p05,\n"
        "p95, p98), over the differences whose has_value is True (all without\n"
        "it); the robust ones over those that are finite. The keys are those of\n"
        "the report's summary for scripts (quilmeran-report --json); NaN where\n"
        "there is no value (null in the JSON).");
  // The default model is stated here and again in the signature inside the text, so the two have
  // to be changed together.
  m.def("fit", &fit, py::arg("lat"), py::arg("lon"), py::arg("difference"), py::arg("model") = 4,
        "fit(lat, lon, difference, model=4) -> dict\n\n"
        "A surface fitted by least squares to the differences, as the report\n"
        "fits it (a QR decomposition of the design matrix), to the points whose\n"
        "difference is finite. lat, lon in degrees; phi, lambda in radians and\n"
        "phi0, lambda0 their means:\n"
        "  1: d = a0\n"
        "  3: d = a0 + a1 (phi - phi0) + a2 (lambda - lambda0) cos phi\n"
        "  4: d = a0 + a1 cos phi cos lambda + a2 cos phi sin lambda + a3 sin phi\n"
        "  5: model 4 + a4 sin^2 phi\n"
        "Returns a dict with the keys of the report's summary for scripts: model,\n"
        "parameters, standard_errors (from sigma0^2 (A^T A)^-1), condition (of\n"
        "the design matrix) and residuals (min, max, av, sig, rms); a fit that\n"
        "cannot be made (a condition above 1e10, too few points) has parameters\n"
        "None and a reason.");
}

}  // namespace quilmeran::python
