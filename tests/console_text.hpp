// The console texts of a run, as the program writes them.
#pragma once

#include <string>

namespace quilmeran::testing {

inline const std::string BANNER =
    " *********    PROGRAM QUILMERAN     *******\r\n"
    " * Interpolates values from zelmorin-grid *\r\n"
    " ******************************************\r\n"
    " \r\n";
inline const std::string GRID_PROMPT = " Give name of grid-file ==> ";
inline const std::string POINT_PROMPT = " Give name of point-file ==> ";
inline const std::string RESULT_PROMPT = " Give name of output-file ==> ";
inline const std::string STATISTICS_HEAD =
    " Statistics of geoid differences \r\n"
    "   npnts       min       max        av       sig       rms\r\n";

// The grid of three rows and four columns that the examples use.
inline const std::string SMALL_GRID =
    "50.0 51.0 10.0 11.5 0.5 0.5\n"
    "31.2 31.4 31.9 32.3\n"
    "30.8 31.0 31.5 -999.99\n"
    "30.1 30.6 31.1 31.7\n";
// Two points inside it, and the records a run writes for them.
inline const std::string SMALL_POINTS = "1 50.3 10.2 100.0 31.0\n2 50.7 10.3 10 31.5\n";
inline const std::string SMALL_RECORDS =
    "     1  50.30000000  10.20000000  100.00000   0.352  31.000  30.648\r\n"
    "     2  50.70000000  10.30000000   10.00000   0.420  31.500  31.080\r\n";

// Standard error up to the traceback table, whose addresses differ from run
// to run.
inline std::string before_traceback(const std::string& err) {
  return err.substr(0, err.find("Image "));
}

// The warning for a point on one line that holds more than its five values.
inline std::string surplus_warning(int line, int point) {
  return "quilmeran: warning: line " + std::to_string(line) +
         " holds more than the five values of point " + std::to_string(point) +
         "; the rest of the line is not read\n";
}

}  // namespace quilmeran::testing
