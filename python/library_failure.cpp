/*
 * Turns C++ failures into the Python exception quilmeran.Error. bind_failures creates the type,
 * keeps it in error_type and registers a translator; the translator brings each kind of failure to
 * a ModuleError, and raise builds the Python object from that. The type has to exist before the
 * first failure is translated. The text helpers cut a report down to the message it carries.
 */
#include "library_failure.hpp"

#include <string_view>

#include "bindings.hpp"
#include "runtime/command_failure.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"

namespace quilmeran::python {

namespace {

constexpr const char* ERROR_DOC =
    "A failure of the library, as the commands report it.\n\n"
    "code: the error number of the program's catalogue (29 file not found,\n"
    "24 end of file, 30 open failure, ...), the exit status of a run that\n"
    "ended as the program's would (65 after strict skipped lines, the open's\n"
    "error number after a grid or point file that cannot be opened), or 1\n"
    "for a file that the converter or the report refuses.\n"
    "message: the report's first line, without the command's prefix.\n"
    "statistics: for a run that wrote its records before it failed, their\n"
    "statistics (as run returns them); else None.";

PyObject* error_type = nullptr;  // quilmeran.Error, alive as long as the module

// Returns normally with Python's error indicator set, which is how a pybind11 translator shows
// that it has dealt with an exception.
void raise(const ModuleError& e) {
  py::object error = py::reinterpret_borrow<py::object>(error_type)(e.what());
  error.attr("code") = e.code();
  error.attr("message") = e.what();
  error.attr("statistics") =
      e.statistics() ? py::object(statistics_dict(*e.statistics())) : py::object(py::none());
  PyErr_SetObject(error_type, error.ptr());
}

}  // namespace

// Needs the interpreter's lock, so callers convert names before releasing it.
std::string file_name(const py::handle& name) {
  return py::module_::import("os").attr("fsencode")(name).cast<std::string>();
}

// Takes off one prefix at most: "quilmeran: no file\nmore" becomes "no file".
std::string without_prefix(std::string line) {
  const std::size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  for (const std::string_view prefix : {"quilmeran: ", "quilmeran-grid: "})
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  return line;
}

std::string report_message(const FatalFailure& failure) {
  return without_prefix(fatal_report_text(failure, REPORT_PREFIX));
}

void bind_failures(py::module_& m) {
  error_type = PyErr_NewExceptionWithDoc("quilmeran.Error", ERROR_DOC, PyExc_Exception, nullptr);
  if (error_type == nullptr) throw py::error_already_set();
  // add_object takes a reference of its own, so error_type keeps the one from its creation.
  m.add_object("Error", py::handle(error_type));
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // An exception of another type leaves the lambda, and pybind11 passes it to the next
      // translator.
      if (p) std::rethrow_exception(p);
    } catch (const ModuleError& e) {
      raise(e);
    } catch (const FatalFailure& f) {
      raise(ModuleError(f.error(), report_message(f)));
    } catch (const CommandFailure& e) {
      raise(ModuleError(FAILED, e.what()));
    }
  });
}

}  // namespace quilmeran::python
