// An option's output: lines written whole to one descriptor, the first
// failure kept, so that output that was lost makes the option fail instead
// of passing for done.
#pragma once

#include <unistd.h>

#include <string_view>

namespace vrex::setup {

struct LineOutput {
  int fd = STDOUT_FILENO;
  int error = 0;  // errno of the first write that failed; 0 while none has
};

// Writes line and a line end to out.fd; nothing once a write has failed.
void PutLine(LineOutput& out, std::string_view line);

}  // namespace vrex::setup
