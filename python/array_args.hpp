// Array-likes handed to the module, as doubles of one broadcast shape.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quilmeran::python {

namespace py = pybind11;

// An array of doubles as numpy holds it: no copy of a float64 array, any
// strides; other real types converted once.
py::array as_doubles(py::handle value, const char* name);
// The same for truth values.
py::array as_flags(py::handle value, const char* name);

// Arrays seen in one broadcast shape: each element's byte offset in every
// array, walked in C order.
class Broadcast {
 public:
  // Throws ValueError, naming the arrays, for shapes that do not broadcast.
  Broadcast(const std::vector<py::array>& arrays, const std::vector<const char*>& names);

  const std::vector<py::ssize_t>& shape() const { return shape_; }
  std::size_t size() const { return size_; }
  // Whether every array is C-contiguous in the whole shape.
  bool contiguous() const { return contiguous_; }
  const char* data(std::size_t k) const { return data_[k]; }

  // Calls take(index, offsets) for every element from `first` to `last`
  // (in C order), offsets[k] the element's byte offset in array k.
  template <class Take>
  void walk(std::size_t first, std::size_t last, Take&& take) const;

 private:
  std::vector<py::ssize_t> shape_;
  std::size_t size_ = 1;
  bool contiguous_ = true;
  std::vector<const char*> data_;
  std::vector<std::vector<py::ssize_t>> strides_;  // per array, over the whole shape, 0 where broadcast
};

// A double read at a byte offset, which need not be aligned.
inline double read_double(const char* data, py::ssize_t offset) {
  double value;
  std::memcpy(&value, data + offset, sizeof value);
  return value;
}

template <class Take>
void Broadcast::walk(std::size_t first, std::size_t last, Take&& take) const {
  const std::size_t arrays = data_.size();
  const std::size_t dims = shape_.size();
  std::vector<py::ssize_t> index(dims, 0);
  std::vector<py::ssize_t> offsets(arrays, 0);
  std::size_t rest = first;
  for (std::size_t d = dims; d-- > 0;) {
    // A shape with a dimension of 0 has no element to walk.
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(shape_[d]));
    index[d] = static_cast<py::ssize_t>(rest % n);
    rest /= n;
    for (std::size_t k = 0; k < arrays; ++k) offsets[k] += index[d] * strides_[k][d];
  }
  for (std::size_t i = first; i < last; ++i) {
    take(i, offsets.data());
    for (std::size_t d = dims; d-- > 0;) {
      for (std::size_t k = 0; k < arrays; ++k) offsets[k] += strides_[k][d];
      if (++index[d] < shape_[d]) break;
      for (std::size_t k = 0; k < arrays; ++k) offsets[k] -= shape_[d] * strides_[k][d];
      index[d] = 0;
    }
  }
}

}  // namespace quilmeran::python
