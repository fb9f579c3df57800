// Formatting the terminal's output: the buffer, pen changes, cursor
// addresses, UTF-8.

#include "terminal/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vrex::terminal {

namespace {

// Writes the decimal digits of n (0-9999) at text; returns their count.
int PutNumber(char* text, int n) {
  // The remainders come out lowest digit first, so 207 is stored as 7, 0, 2 and copied back
  // reversed. The loop body runs before its test, so 0 still gives one digit.
  char digits[4];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 4);
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  return count;
}

int DigitCount(int n) {
  int count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// One SGR sequence built up from parameter lists.
struct SgrBuilder {
  char text[128];
  // Bytes of text in use; there is no terminating NUL.
  std::size_t length;
  bool any;
};

void AddParameters(SgrBuilder& b, std::string_view params) {
  // The 2 leaves room for the separator. A list that does not fit is left out whole, so no number
  // is ever cut in half.
  if (params.empty() || b.length + params.size() + 2 > sizeof b.text) return;
  if (b.any) b.text[b.length++] = ';';
  std::memcpy(b.text + b.length, params.data(), params.size());
  b.length += params.size();
  b.any = true;
}

// Adds one change: its parameters in SGR form, else its whole string.
void AddChange(OutputBuffer& out, SgrBuilder& b, const PenStrings& strings, const Capability& change) {
  if (strings.sgr) {
    // Only gathered here: AppendPenChange sends the joined lists once every change is in.
    AddParameters(b, change.view());
  } else {
    Append(out, change.view());
  }
}

}  // namespace

// True once every byte is written, at once for length 0. The first write is tried even with
// abandon already set; after that the flag ends the work between writes.
bool WriteAll(int fd, const char* data, std::size_t length, const volatile sig_atomic_t* abandon) {
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < length) {
    // A write that a terminating signal cut short is not taken up again.
    if (done > 0 && abandon != nullptr && *abandon != 0) return false;
    ssize_t n = write(fd, data + done, length - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (abandon != nullptr && *abandon != 0) return false;
    if (errno != EINTR) {
      // Left non-blocking by an earlier program: wait for room instead of
      // dropping what the screen needs.
      pollfd ready{fd, POLLOUT, 0};
      // A signal ends this wait too; the loop then tries the write again, and the flag is tested
      // if that fails.
      poll(&ready, 1, -1);
    }
  }
  return true;
}

// What is buffered goes out first, so the bytes keep their order. Text of exactly the buffer's
// size still fits and stays there unsent.
void AppendAfterFlush(OutputBuffer& out, std::string_view text) {
  FlushOutput(out);
  if (text.size() > sizeof out.bytes) {
    // Larger than the whole buffer: sent as it is.
    WriteAll(out.fd, text.data(), text.size(), out.abandon);
    return;
  }
  std::memcpy(out.bytes, text.data(), text.size());
  out.length = text.size();
}

void FlushOutput(OutputBuffer& out) {
  WriteAll(out.fd, out.bytes, out.length, out.abandon);
  // Emptied whether or not the write succeeded, so unsent bytes are not tried again.
  out.length = 0;
}

Capability MakeCapability(const char* text) {
  Capability cap{};
  if (!IsTerminalString(text)) return cap;
  std::size_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // Terminfo's padding marks, such as $<50>, are delays for the sender and not text for the
    // terminal; without a closing > the characters are kept.
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    // A string too long gives an empty capability, since half an escape sequence would garble the
    // screen.
    if (n == sizeof cap.text) return Capability{};
    cap.text[n++] = *p;
  }
  cap.length = static_cast<std::uint8_t>(n);
  return cap;
}

// ESC [ 1 ; 31 m gives "1;31"; ESC [ m has no parameters and gives false. On false params is
// untouched. The sequence must not lie in params itself, which is cleared before the copy.
bool SgrParameters(std::string_view sequence, Capability* params) {
  if (sequence.size() < 3 || sequence.substr(0, 2) != "\x1b[" || sequence.back() != 'm') return false;
  std::string_view inner = sequence.substr(2, sequence.size() - 3);
  if (inner.empty() || inner.size() > sizeof params->text) return false;
  for (char c : inner)
    if ((c < '0' || c > '9') && c != ';') return false;
  *params = Capability{};
  std::memcpy(params->text, inner.data(), inner.size());
  params->length = static_cast<std::uint8_t>(inner.size());
  return true;
}

// Character set switches (ESC ( B and SI) are taken out before the comparison, so ESC ( B ESC [ m
// counts as a plain reset.
bool IsSgrReset(std::string_view sgr0) {
  char rest[64];
  std::size_t n = 0;
  for (std::size_t i = 0; i < sgr0.size(); ++i) {
    if (sgr0.substr(i, 3) == "\x1b(B") {
      i += 2;
      continue;
    }
    if (sgr0[i] == '\x0f') continue;
    if (n == sizeof rest) return false;
    rest[n++] = sgr0[i];
  }
  std::string_view plain(rest, n);
  return plain == "\x1b[m" || plain == "\x1b[0m" || plain == "\x1b[0;10m";
}

// True when a reset went out, which may also have changed the character set. A null from means the
// pen is not known. In SGR form, going from bold to plain with a new colour whose parameters are
// 31 sends ESC [ 0 ; 31 m.
bool AppendPenChange(OutputBuffer& out, const PenStrings& strings, const Pen* from, const Pen& to) {
  if (from != nullptr && *from == to) return false;
  // Attributes are only ever switched off by a reset, which every terminal
  // has; the ones wanted then go on again.
  const bool reset = from == nullptr || (from->bold && !to.bold) || (from->reverse && !to.reverse) || (from->underline && !to.underline) ||
                     (from->fg >= 0 && to.fg < 0) || (from->bg >= 0 && to.bg < 0);
  SgrBuilder b;
  b.length = 0;
  b.any = false;
  if (reset) AddChange(out, b, strings, strings.reset);
  // from is read only without a reset, and a null from forces one.
  const Pen& was = reset ? PlainPen : *from;
  if (to.bold && !was.bold) AddChange(out, b, strings, strings.bold);
  if (to.reverse && !was.reverse) AddChange(out, b, strings, strings.reverse);
  if (to.underline && !was.underline) AddChange(out, b, strings, strings.underline);
  // A negative colour is the terminal's default, which has no string here and is reached through
  // the reset.
  if (to.fg >= 0 && to.fg != was.fg) AddChange(out, b, strings, strings.fg[to.fg & 15]);
  if (to.bg >= 0 && to.bg != was.bg) AddChange(out, b, strings, strings.bg[to.bg & 15]);
  if (strings.sgr && b.any) {
    Append(out, "\x1b[");
    Append(out, std::string_view(b.text, b.length));
    Append(out, "m");
  }
  return reset;
}

// Row and column count from 0, the terminal's from 1: row 4, column 9 gives ESC [ 5 ; 10 H.
void AppendCursorAddress(OutputBuffer& out, int row, int col) {
  char text[16] = {'\x1b', '['};
  int n = 2;
  n += PutNumber(text + n, row + 1);
  text[n++] = ';';
  n += PutNumber(text + n, col + 1);
  text[n++] = 'H';
  Append(out, std::string_view(text, static_cast<std::size_t>(n)));
}

// The 4 are ESC, [, ; and H. Row 4, column 9 gives 4 + 1 + 2 = 7, the length AppendCursorAddress
// writes.
int CursorAddressLength(int row, int col) { return 4 + DigitCount(row + 1) + DigitCount(col + 1); }

// bytes needs room for four; no NUL is added. U+2500 takes the three-byte branch and gives E2 94
// 80.
int EncodeUtf8(char32_t u, char* bytes) {
  if (u < 0x80) {
    bytes[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (u >> 6));
    bytes[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (u >> 12));
    bytes[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (u >> 18));
  bytes[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

}  // namespace vrex::terminal
