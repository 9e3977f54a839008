// The grid's values moved onto large pages, where the system gives them:
// points at random all over a grid of many megabytes each touch a page of
// their own, and a large page spares most of the lookups of its address.
#pragma once

#include <cstddef>

#include "grid/grid.hpp"

namespace quilmeran::gridconv {

class LargePageValues {
 public:
  // Moves the values of `grid` (a block of nrow x ncol doubles from
  // allocate_grid_values) into a mapping of large pages, a large page at a
  // time, each part of the old block given back as soon as it is copied:
  // memory stays the grid's values and one large page. A small grid, or one
  // the system gives no such mapping, stays as it is. One run's points
  // repay the move from ONE_RUN_BYTES of values; a grid kept for run after
  // run (the Python module's) from far fewer.
  static constexpr std::size_t ONE_RUN_BYTES = std::size_t{32} << 20;
  static constexpr std::size_t KEPT_BYTES = std::size_t{4} << 20;
  explicit LargePageValues(Grid& grid, std::size_t min_bytes = ONE_RUN_BYTES);
  // Gives the mapping back; the grid is left without values.
  ~LargePageValues();
  LargePageValues(const LargePageValues&) = delete;
  LargePageValues& operator=(const LargePageValues&) = delete;

 private:
  Grid& grid_;
  void* mapping_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace quilmeran::gridconv
