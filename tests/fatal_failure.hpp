// Fatal failures in the tests: the FatalFailure a call throws, and its report.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>

#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"

namespace quilmeran::testing {

// Runs `call`, which must throw a FatalFailure, and hands the failure back.
// The unit it names stays as the failure left it, until the test's table
// of units closes it.
template <class Call>
FatalFailure expect_failure(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const FatalFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no fatal failure";
  return FatalFailure(0, Traceback{});
}

// Whether the program's report of a failure matches `pattern` from its start.
inline bool report_matches(const FatalFailure& failure, const std::string& pattern) {
  return std::regex_search(fatal_report_text(failure, "quilmeran"), std::regex("^" + pattern));
}

}  // namespace quilmeran::testing
