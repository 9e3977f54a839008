// Standard error: the report lines, and one line below them that is redrawn
// in place (the progress of the point loop).
//
// On a terminal the status line is drawn over itself; elsewhere each drawing
// is a line of its own. Every report clears it first, and nothing is drawn
// once a report has ended the run. On a terminal every text is shown safe
// (write_terminal_text); elsewhere its bytes go as they are.
#pragma once

#include <string_view>

namespace quilmeran {

// Draws the status line; on a terminal it is cut to the terminal's width, and
// `on_a_new_line` moves down first, below a line that console output left open.
void draw_status_line(std::string_view text, bool on_a_new_line = false);
void clear_status_line();
bool error_stream_is_terminal();
// A text of whole lines for standard error, from any of the commands: the
// status line cleared first. Allocates nothing.
void write_error_text(std::string_view text);

// Hands every report written to standard error from now on to `tap` as
// well (nullptr: to none), under the stream's lock, once it is written: for
// a caller that runs a command's work in its own process and hands on what
// it reported. The tap must not write to standard error; the interrupt
// report, which a signal handler may write, does not pass it.
using ErrorStreamTap = void (*)(std::string_view text, void* context);
void tap_error_stream(ErrorStreamTap tap, void* context);

// Writes a report, the status line cleared first; after one that ends the
// run, no status line is drawn: for the fatal report and the report lines.
void write_error_stream(std::string_view text, bool ends_run);
// The same for the interrupt report, which may be written by a signal
// handler: no lock, no allocation.
void write_error_stream_from_signal(std::string_view text);

}  // namespace quilmeran
