// quilmeran-report: the differences of a result file as one HTML page.
#include "report/report_main.hpp"

int main(int argc, char** argv) { return quilmeran::report::report_main(argc, argv); }
