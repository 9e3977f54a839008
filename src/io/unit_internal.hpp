// What the files of the unit layer (connections, fatal report, run
// environment) share among themselves. No file outside that layer includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quilmeran::detail {

// The word that opens every report line.
inline constexpr std::string_view REPORT_PREFIX = "quilmeran";

// Writes all of a text to a descriptor, going on after interruptions and
// short writes; `done` counts the bytes that went out, also on a refusal.
bool write_all(int fd, std::string_view bytes, std::size_t& done);
bool write_all(int fd, std::string_view bytes);

// A catalogue text with "%d" replaced by `number` and "%s" by `name`.
std::string expand_message(std::string_view text, std::int32_t number, std::string_view name);

// Releases the descriptor of every connected unit that owns one, at the end
// of the run.
void close_all_units();

// The writer's side of the interrupt handshake, around each record or run of
// records written to a disk file: an interrupt that has begun ends the run
// here, and one that comes while they are under way waits for them.
void disk_record_begins();
void disk_record_ends();

}  // namespace quilmeran::detail
