// Writing a whole text to a descriptor: for the error stream, the units and
// the companions' outputs and standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quilmeran {

// Writes all of a text to a descriptor, going on after interruptions and
// short writes; `done` counts the bytes that went out, also on a refusal.
bool write_all(int fd, std::string_view bytes, std::size_t& done);
bool write_all(int fd, std::string_view bytes);
// The same at `position` of a file, which the descriptor's own position
// does not follow.
bool write_all_at(int fd, std::string_view bytes, std::int64_t position, std::size_t& done);

}  // namespace quilmeran
