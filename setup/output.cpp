// Checked line output for the options.

#include "setup/output.h"

#include <cerrno>

#include "terminal/output.h"

namespace vrex::setup {

void PutLine(LineOutput& out, std::string_view line) {
  if (out.error != 0) return;
  errno = 0;
  if (terminal::WriteAll(out.fd, line.data(), line.size(), nullptr) && terminal::WriteAll(out.fd, "\n", 1, nullptr)) return;
  out.error = errno != 0 ? errno : EIO;
}

}  // namespace vrex::setup
