// The command quilmeran-report: a result file in, one HTML page out.
#pragma once

namespace quilmeran::report {

// Exit statuses: 0 page written, 1 a file that cannot be read or written
// (nothing is written then), 2 a wrong command line.
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

int report_main(int argc, char** argv);

}  // namespace quilmeran::report
