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

}  // namespace quilmeran::testing
