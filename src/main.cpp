// The program's start-up: the run's environment, then the comparison run.
#include "app/dialogue.hpp"
#include "textio/unit.hpp"

int main() {
  quilmeran::prepare_run();
  quilmeran::run_comparison();
  quilmeran::end_run();
}
