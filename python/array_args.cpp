/*
 * Turns Python arguments into NumPy arrays of doubles or flags and works out how several arrays
 * are walked together under one broadcast shape. Conversion comes first, since the broadcast step
 * takes raw data pointers and byte strides from the arrays it is given. Unsuitable input ends in a
 * Python TypeError or ValueError that names the argument.
 */
#include "array_args.hpp"

#include <algorithm>
#include <string>

namespace quilmeran::python {

namespace {

std::string shape_text(const py::array& a) {
  std::string s = "(";
  // Written as Python writes a tuple: (3,) for one dimension, (3, 4) for two, () for a scalar.
  for (py::ssize_t d = 0; d < a.ndim(); ++d)
    s += std::to_string(a.shape(d)) + (a.ndim() == 1 ? "," : d + 1 < a.ndim() ? ", " : "");
  return s + ")";
}

py::array as_array(py::handle value, const char* name) {
  try {
    return py::module_::import("numpy").attr("asarray")(value);
  } catch (py::error_already_set& e) {
    throw py::type_error(std::string(name) + " must be an array of numbers: " + e.what());
  }
}

}  // namespace

py::array as_doubles(py::handle value, const char* name) {
  py::array a = as_array(value, name);
  const char kind = a.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u')
    throw py::type_error(std::string(name) + " must hold real numbers, not " +
                         std::string(py::str(a.dtype())));
  // NPY_DOUBLE in the machine's byte order: read as it is.
  if (a.dtype().num() == py::dtype::of<double>().num() && a.dtype().byteorder() != '>') return a;
  // Integers, other float widths and big-endian doubles are copied; 64-bit integers beyond 2^53
  // may be rounded.
  return a.attr("astype")(py::dtype::of<double>());
}

py::array as_flags(py::handle value, const char* name) {
  py::array a = as_array(value, name);
  if (a.dtype().kind() != 'b')
    throw py::type_error(std::string(name) + " must hold truth values (bool), not " +
                         std::string(py::str(a.dtype())));
  return a;
}

Broadcast::Broadcast(const std::vector<py::array>& arrays, const std::vector<const char*>& names) {
  py::ssize_t dims = 0;
  for (const py::array& a : arrays) dims = std::max(dims, a.ndim());
  shape_.assign(static_cast<std::size_t>(dims), 1);
  for (std::size_t k = 0; k < arrays.size(); ++k) {
    const py::array& a = arrays[k];
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
      // Shapes align at their last dimension: (3, 1) with (4,) gives (3, 4).
      py::ssize_t& s = shape_[static_cast<std::size_t>(dims - a.ndim() + d)];
      const py::ssize_t n = a.shape(d);
      if (n == s || n == 1) continue;
      // Only a 1 can stretch, so 0 against 3 is refused while 0 against 1 gives 0.
      if (s != 1) {
        std::string text;
        for (std::size_t j = 0; j < arrays.size(); ++j)
          text += std::string(j ? " and " : "") + names[j] + " " + shape_text(arrays[j]);
        throw py::value_error("the shapes of " + text + " do not broadcast to one shape");
      }
      s = n;
    }
  }
  for (const py::ssize_t s : shape_) size_ *= static_cast<std::size_t>(s);
  for (const py::array& a : arrays) {
    // Just the pointer is stored here, so the arrays must stay alive while it is used.
    data_.push_back(static_cast<const char*>(a.data()));
    // Stride 0 repeats an element along a stretched or absent dimension: doubles of shape (4,) in
    // (3, 4) get strides 0, 8.
    std::vector<py::ssize_t> strides(static_cast<std::size_t>(dims), 0);
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
      if (a.shape(d) != 1) strides[static_cast<std::size_t>(dims - a.ndim() + d)] = a.strides(d);
    // C order over the whole shape: each stride the item size times the
    // elements after it (a dimension of one element never moves).
    py::ssize_t expected = static_cast<py::ssize_t>(a.itemsize());
    for (py::ssize_t d = dims; d-- > 0;) {
      const std::size_t u = static_cast<std::size_t>(d);
      // One array out of step clears the flag for all of them.
      if (shape_[u] != 1 && strides[u] != expected) contiguous_ = false;
      expected *= shape_[u];
    }
    strides_.push_back(std::move(strides));
  }
}

}  // namespace quilmeran::python
