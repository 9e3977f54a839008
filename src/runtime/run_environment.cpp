// The run's environment: the floating-point mode, the standard descriptors
// and signals set at start-up, the machine's cores and memory.
#include "runtime/run_environment.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <thread>

#include "runtime/interrupts.hpp"

namespace quilmeran {

void prepare_run() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
  // A standard descriptor closed at start would be taken by the first file
  // opened, and the reports meant for standard error would be written into
  // that file. /dev/null holds it instead, read only: reads see the end of
  // the input and writes fail, as on the closed descriptor.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int placeholder = ::open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
  // A closed pipe on standard output is a write failure, not a silent death,
  // and so is a write beyond the file size limit: the record is cut off again
  // and the failure reported, as on a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  prepare_interrupts();
}

std::uint64_t machine_memory_bytes() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return UINT64_MAX;
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

unsigned usable_cores() {
  // The processors of the affinity mask, which a container or taskset may
  // make fewer than the machine's.
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace quilmeran
