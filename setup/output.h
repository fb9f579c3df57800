// An option's output: lines written whole to one descriptor, the first
// failure kept, so that output that was lost makes the option fail instead
// of passing for done; and its messages, on standard error.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string_view>

namespace vrex::setup {

// Room for a line that names the target: an opened path is at most PATH_MAX
// bytes, each escaped as \ooo at worst, and a few words.
inline constexpr std::size_t PathLineRoom = 4 * 4096 + 256;

struct LineOutput {
  int fd = STDOUT_FILENO;
  int error = 0;  // errno of the first write that failed; 0 while none has
};

// Writes line and a line end to out.fd; nothing once a write has failed.
void PutLine(LineOutput& out, std::string_view line);

// Writes "vrex-setup: " and line on standard error, cut where it does not fit.
void WriteOptionError(std::string_view line);
// The exit code of an option that did its work: code, or ExitNotDone after
// "vrex-setup: write error: REASON" when its output could not be written.
int Finished(const LineOutput& out, int code);

}  // namespace vrex::setup
