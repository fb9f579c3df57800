// Checked line output for the options, and their messages.

#include "setup/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/text_screen.h"
#include "setup/exit_codes.h"
#include "terminal/output.h"

namespace vrex::setup {

void PutLine(LineOutput& out, std::string_view line) {
  if (out.error != 0) return;
  // WriteAll may fail without setting errno; clearing it first keeps a stale value from being
  // recorded as the reason.
  errno = 0;
  if (terminal::WriteAll(out.fd, line.data(), line.size(), nullptr) && terminal::WriteAll(out.fd, "\n", 1, nullptr)) return;
  // The stored value must not be 0, which means no failure: later lines would still be written and
  // Finished would return the caller's code.
  out.error = errno != 0 ? errno : EIO;
}

void WriteOptionError(std::string_view line) {
  constexpr std::string_view ProgramPrefix = "vrex-setup: ";
  char text[PathLineRoom + 128];
  std::size_t n = ProgramPrefix.copy(text, ProgramPrefix.size());
  // copy stops at the room left after the 12-byte prefix and adds no terminator, so n alone marks
  // the end.
  n += line.copy(text + n, sizeof text - n);
  screen::WriteStdErr(std::string_view(text, n));
}

int Finished(const LineOutput& out, int code) {
  if (out.error == 0) return code;
  char line[160];
  const int n = std::snprintf(line, sizeof line, "write error: %s", std::strerror(out.error));
  WriteOptionError(std::string_view(line, static_cast<std::size_t>(n)));
  return ExitNotDone;
}

}  // namespace vrex::setup
