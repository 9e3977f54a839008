// quilmeran.Grid: a model loaded as `quilmeran-grid sample` loads it, its
// values seen from numpy, and its sampler at arrays of points.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "array_args.hpp"
#include "bindings.hpp"
#include "grid/grid.hpp"
#include "grid/interpolation.hpp"
#include "gridconv/sample_large_pages.hpp"
#include "gridconv/sample_model.hpp"
#include "gridconv/sample_raster.hpp"
#include "io/unit.hpp"
#include "library_failure.hpp"
#include "runtime/run_environment.hpp"
#include "runtime/thread_pool.hpp"

namespace quilmeran::python {

namespace {

// Points a job samples; fewer in all are sampled on the caller's thread.
constexpr std::size_t JOB_POINTS = 32768;
// Points gathered from arrays that are not contiguous, sampled together.
constexpr std::size_t GROUP_POINTS = GridSampler::GROUP;

// Owns the grid that values_view shows to numpy without a copy. The members are private and grid()
// hands out a const reference, so nothing here changes the model once the constructor is done, and
// sample can read it with the interpreter's lock released.
class PyGrid {
 public:
  // file_name calls into Python, so it runs in the initialiser list, while the lock is still held.
  // The rest of the constructor works on C++ data alone. If the load throws, unwinding destroys
  // the release guard first, so the lock is held again when the failure becomes a Python
  // exception.
  PyGrid(const py::object& path, int band, bool assume_geographic) : path_(file_name(path)) {
    const gridconv::ModelSource source{path_, band, assume_geographic};
    py::gil_scoped_release release;
    {
      // A text grid's load opens a unit: a table of its own.
      UnitTable units;
      // Fills grid_ in place, so the lines after it may count on a loaded model; a refused file
      // leaves by exception and no PyGrid comes into being.
      gridconv::load_model(units, source, grid_);
    }
    // Built from the loaded grid, which is why the member is an optional: it stays empty until the
    // load has succeeded.
    pages_.emplace(grid_, gridconv::LargePageValues::KEPT_BYTES);
  }

  const Grid& grid() const { return grid_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Grid grid_;
  // The sample command's large pages, given back before the grid.
  std::optional<gridconv::LargePageValues> pages_;
};

// Turns the two keyword strings into the sampler's settings. Each string is checked alone first,
// then the pair, so a caller learns which argument is wrong. sample calls this before it converts
// an array, so a misspelt method costs no work on large inputs.
InterpolationSettings interpolation_settings(const std::string& method,
                                             const std::string& missing_nodes) {
  InterpolationSettings settings;
  if (!parse_interpolation(method, settings.method))
    throw py::value_error("method takes nearest, bilinear, biquadratic or bicubic, not '" + method +
                          "'");
  if (!parse_missing_nodes(missing_nodes, settings.missing_nodes))
    throw py::value_error("missing_nodes takes none or renormalise, not '" + missing_nodes + "'");
  // Both names can be valid and still not go together: 'bicubic' with 'renormalise' passes the two
  // parses above and is refused here.
  if (!interpolation_supported(settings))
    throw py::value_error("missing_nodes='renormalise' goes with method='bilinear' only, not with '" +
                          method + "'");
  return settings;
}

// The points from `first` to `last` by the sampler's many-point call;
// points of arrays that are not contiguous are gathered a group at a time.
void sample_range(const GridSampler& sampler, const Broadcast& points, double* out,
                  std::size_t first, std::size_t last) {
  // Index 0 is the longitude and 1 the latitude, the order in which sample lists the arrays,
  // whereas sample_points takes latitude first. A mix-up would compile, as both are plain pointers
  // to doubles.
  const char* lon = points.data(0);
  const char* lat = points.data(1);
  // Here element i of the walk is also element i of both arrays, so adding `first` to each pointer
  // is enough and nothing is gathered. A scalar latitude with an array of longitudes takes the
  // other path, its offset staying the same from point to point.
  if (points.contiguous()) {
    sampler.sample_points(reinterpret_cast<const double*>(lat) + first,
                          reinterpret_cast<const double*>(lon) + first, out + first, last - first);
    return;
  }
  // These buffers are local to the call, so jobs running at the same time each gather into their
  // own.
  double lats[GROUP_POINTS];
  double lons[GROUP_POINTS];
  std::size_t held = 0;
  std::size_t start = first;
  // The walk hands out consecutive indices, so a group's results belong in one unbroken stretch of
  // `out` that begins at the index of its first point. For a job with first = 32768, the first
  // group is written from out + 32768 and the next from out + 32768 + GROUP_POINTS.
  points.walk(first, last, [&](std::size_t i, const py::ssize_t* offsets) {
    if (held == 0) start = i;
    lats[held] = read_double(lat, offsets[1]);
    lons[held] = read_double(lon, offsets[0]);
    if (++held == GROUP_POINTS) {
      sampler.sample_points(lats, lons, out + start, held);
      held = 0;
    }
  });
  // Samples what is left of the last, partly filled group. When the number of points is a multiple
  // of GROUP_POINTS, held is 0 and the call is for no points.
  sampler.sample_points(lats, lons, out + start, held);
}

// Threads asked for: None for every usable core, else a whole number from 1.
unsigned threads_wanted(const py::object& threads) {
  if (threads.is_none()) return usable_cores();
  // Python's bool is a subclass of int, so True would pass the first test and count as 1; the
  // second test refuses it. Floats are refused as well, even whole ones such as 4.0.
  if (!PyLong_Check(threads.ptr()) || PyBool_Check(threads.ptr()))
    throw py::type_error("threads must be None or a whole number, not " +
                         std::string(py::str(threads.get_type().attr("__name__"))));
  const long long wanted = threads.cast<long long>();
  if (wanted < 1) throw py::value_error("threads must be at least 1, not " + std::to_string(wanted));
  // The limit is applied before the narrowing to unsigned. With a 32-bit unsigned, 4294967296
  // would otherwise wrap to 0 threads; here it becomes 1024.
  return static_cast<unsigned>(std::min<long long>(wanted, 1024));
}

// Works in three stages: arguments are checked and converted under the interpreter's lock, points
// are sampled without it, and the result is handed back with the lock held again. Results go
// straight into the new array's memory, each job writing a range of its own, so the jobs need no
// lock among themselves.
py::object sample(const PyGrid& self, const py::object& lon, const py::object& lat,
                  const std::string& method, const std::string& missing_nodes,
                  const py::object& threads) {
  const InterpolationSettings settings = interpolation_settings(method, missing_nodes);
  const unsigned wanted = threads_wanted(threads);
  // Must outlive `points`, which keeps bare pointers into these arrays. as_doubles may have made a
  // converted copy that nothing else holds on to.
  const std::vector<py::array> arrays = {as_doubles(lon, "lon"), as_doubles(lat, "lat")};
  const Broadcast points(arrays, {"lon", "lat"});
  // Allocated, and its pointer taken, before the lock is released, since creating a numpy array
  // needs it. A new array is C-contiguous, so values[i] is element i of the broadcast walk.
  py::array_t<double> out(points.shape());
  double* values = out.mutable_data();
  const std::size_t n = points.size();
  {
    py::gil_scoped_release release;
    const GridSampler sampler(self.grid(), settings);
    // Rounds up, so a remainder gets a job of its own: 70000 points make (70000 + 32767) / 32768 =
    // 3 jobs, the last with 4464 points. No points make 0 jobs, and the branch below then samples
    // an empty range.
    const std::size_t jobs = (n + JOB_POINTS - 1) / JOB_POINTS;
    if (wanted <= 1 || jobs <= 1) {
      sample_range(sampler, points, values, 0, n);
    } else {
      // More threads than jobs would have nothing to do: with threads=8 and 70000 points the pool
      // is made for 3.
      ThreadPool pool(static_cast<unsigned>(std::min<std::size_t>(wanted, jobs)), false);
      pool.run(jobs, [&](std::size_t job) {
        const std::size_t first = job * JOB_POINTS;
        // The last job stops at n, not at a full JOB_POINTS, or it would read and write past the
        // arrays.
        sample_range(sampler, points, values, first, std::min(n, first + JOB_POINTS));
      });
    }
  }
  // Two scalars broadcast to a shape without dimensions, whose size is 1, so values[0] exists. An
  // input of shape (1,) has one dimension and still gives an array.
  if (points.shape().empty()) return py::float_(values[0]);
  return out;
}

// Takes the Python object and not a PyGrid reference, because the array needs that object as its
// base: numpy then holds a reference to it, and the nodes stay in place even after the caller
// drops the grid.
py::array values_view(py::object self) {
  const Grid& grid = self.cast<const PyGrid&>().grid();
  const py::ssize_t rows = grid.nrow, cols = grid.ncol;
  // Shape, then strides in bytes: a row further is cols doubles, a column further is one. For 3
  // rows by 4 columns the strides are 32 and 8, so element [1, 2] lies at byte 48, the value with
  // index 6.
  py::array_t<double> view({rows, cols}, {cols * py::ssize_t{sizeof(double)}, py::ssize_t{sizeof(double)}},
                           grid.values.get(), self);
  // pybind11 marks an array over foreign memory as writeable unless its base is an array that says
  // otherwise. Clearing the flag stops an assignment from Python changing the model under a sample
  // running on another thread.
  py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return view;
}

constexpr const char* GRID_DOC =
    "A geoid model loaded into memory, as `quilmeran-grid sample` loads it.\n\n"
    "Grid(path, band=1, assume_geographic=False)\n\n"
    "path: a text grid (read by the program's own loader, with its values and\n"
    "failures) or a raster that GDAL reads (GTX, GeoTIFF, netCDF, ...), whose\n"
    "values are read exactly as stored, with no text in between; a node\n"
    "without data holds -999.99. band: the raster's band, from 1.\n"
    "assume_geographic: a raster without a coordinate system is taken as\n"
    "degrees of latitude and longitude.\n\n"
    "Raises quilmeran.Error (a grid the loader refuses, with the code of its\n"
    "report; a raster that is no regular latitude/longitude grid, code 1).";

// The signature is written out by hand, so its defaults have to be kept equal to the py::arg
// values in bind_grid.
constexpr const char* SAMPLE_DOC =
    "sample(lon, lat, method='bilinear', missing_nodes='none', threads=None)\n\n"
    "The model's value at each point, bit for bit the value that\n"
    "`quilmeran-grid sample` writes there.\n\n"
    "lon, lat: degrees, array-likes of real numbers of shapes that broadcast\n"
    "(a longitude outside the grid is brought in by whole turns). Returns a\n"
    "float64 array of the broadcast shape (a float for two scalars), NaN where\n"
    "there is no value: outside the grid, beyond +-90, or where the method's\n"
    "nodes hold -999.99.\n"
    "method: 'nearest', 'bilinear', 'biquadratic' or 'bicubic'.\n"
    "missing_nodes: 'none' or 'renormalise' (bilinear only: the corners that\n"
    "hold data weighed again when their weights sum to 0.5 or more).\n"
    "threads: how many threads share a large array (None: every usable\n"
    "core). The interpreter's lock is released meanwhile.";

}  // namespace

void bind_grid(py::module_& m) {
  // The properties are given a getter and no setter, so Python cannot assign to them. The path is
  // stored as file system bytes and decoded by os.fsdecode, the inverse of the os.fsencode in
  // file_name; it reads as a str even if the grid was opened with bytes.
  py::class_<PyGrid>(m, "Grid", GRID_DOC)
      .def(py::init<const py::object&, int, bool>(), py::arg("path"), py::arg("band") = 1,
           py::arg("assume_geographic") = false)
      .def_property_readonly("lat1", [](const PyGrid& g) { return g.grid().lat1; },
                             "Latitude of the southern row.")
      .def_property_readonly("lat2", [](const PyGrid& g) { return g.grid().lat2; },
                             "Latitude of the northern row, as the header gives it.")
      .def_property_readonly("lon1", [](const PyGrid& g) { return g.grid().lon1; },
                             "Longitude of the western column.")
      .def_property_readonly("lon2", [](const PyGrid& g) { return g.grid().lon2; },
                             "Longitude of the eastern column, as the header gives it.")
      .def_property_readonly("dlat", [](const PyGrid& g) { return g.grid().dlat; },
                             "Spacing of the rows, degrees.")
      .def_property_readonly("dlon", [](const PyGrid& g) { return g.grid().dlon; },
                             "Spacing of the columns, degrees.")
      .def_property_readonly("rows", [](const PyGrid& g) { return g.grid().nrow; },
                             "Number of rows.")
      .def_property_readonly("cols", [](const PyGrid& g) { return g.grid().ncol; },
                             "Number of columns.")
      .def_property_readonly(
          "path",
          [](const PyGrid& g) { return py::module_::import("os").attr("fsdecode")(py::bytes(g.path())); },
          "The file it was loaded from.")
      .def_property_readonly(
          "periodic",
          [](const PyGrid& g) { return covers_all_longitudes(g.grid()); },
          "Whether the columns go once round the earth, so that sampling goes on\n"
          "across the seam.")
      .def_property_readonly("values", &values_view,
                             "The loaded values, a read-only float64 array of shape (rows, cols),\n"
                             "rows from north to south, columns from west to east: a view of the\n"
                             "grid's own memory, no copy (it keeps the grid alive).")
      .def("sample", &sample, SAMPLE_DOC, py::arg("lon"), py::arg("lat"),
           py::arg("method") = "bilinear", py::arg("missing_nodes") = "none",
           py::arg("threads") = py::none())
      .def("__repr__", [](const py::object& self) {
        const Grid& grid = self.cast<const PyGrid&>().grid();
        // Goes through the path property and Python's repr, which quotes the name and escapes
        // undecodable bytes, so the conversion to std::string succeeds for such names too. The
        // result looks like <quilmeran.Grid 'a.gtx': 721 x 1440>.
        return "<quilmeran.Grid " + std::string(py::repr(self.attr("path"))) + ": " +
               std::to_string(grid.nrow) + " x " + std::to_string(grid.ncol) + ">";
      });
}

}  // namespace quilmeran::python
