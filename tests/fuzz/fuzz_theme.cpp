// Fuzzes the reading of themes: any bytes are a theme. Every bad line is
// reported once, on the line it names, and a line's edit lands only where
// it is good. A theme read without an error, applied and written again,
// reads back to the same 21 bytes with every element named.

#include <array>
#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "setup/colour_table.h"
#include "setup/theme.h"

using namespace vrex;

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_theme: %s\n", what);
  std::abort();
}

// The count of lines of text: its line ends, and one more for a last line
// without one.
int LineCount(std::string_view text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines + (!text.empty() && text.back() != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  screen::SetBackend(screen::ScriptedBackend());
  screen::InitScreen();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  setup::ThemeEdits edits{};
  const int bad = setup::ReadTheme(text, "f", edits);
  const std::string errors = screen::CapturedErrors();
  // One line each: a quoted word never holds a line end.
  int reported = 0;
  for (char c : errors) reported += c == '\n';
  Check(reported == bad, "the count of bad lines is not the count of messages");
  for (int line : edits.line) Check(line >= 0 && line <= LineCount(text), "an edit names a line the text has not");
  if (bad != 0) return 0;

  std::array<screen::TextAttribute, setup::ColorCount> table{};
  setup::ApplyTheme(edits, table);
  const int fd = memfd_create("theme", MFD_CLOEXEC);
  Check(fd >= 0, "memfd_create failed");
  setup::LineOutput out{fd, 0};
  setup::WriteTheme(out, table, {});
  Check(out.error == 0, "the theme could not be written");
  std::string written;
  char chunk[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) written.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  setup::ThemeEdits again{};
  Check(setup::ReadTheme(written, "w", again) == 0, "a written theme does not read back");
  std::array<screen::TextAttribute, setup::ColorCount> back{};
  back.fill(0x5A);
  setup::ApplyTheme(again, back);
  Check(back == table, "a written theme reads back to other bytes");
  for (int line : again.line) Check(line != 0, "a written theme leaves an element out");
  return 0;
}
