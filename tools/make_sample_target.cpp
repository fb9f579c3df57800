// vrex-sample-target OUTPUT: writes a small file shaped like a DOS executable
// that carries a colour block with a readable default colour set, for trying
// the colour setup out and for the end-to-end tests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "setup/colour_block_search.h"

using namespace vrex;

namespace {

inline constexpr std::string_view Marker = setup::ColorBlockMarker;
inline constexpr std::size_t Block = setup::SearchBlockSize;

// Default colours, in the order of the colour block (one attribute each:
// bits 0-3 foreground, bits 4-6 background).
inline constexpr std::array<std::uint8_t, 21> DefaultColours = {
    0x30,  // pick list entry: black on cyan
    0x3F,  // pick and directory frames: white on cyan
    0x3E,  // directory header: yellow on cyan
    0x1F,  // selected pick list entry: white on blue
    0x31,  // directory entry: blue on cyan
    0x1E,  // selected directory entry: yellow on blue
    0x70,  // marked line: black on light grey
    0x17,  // undefined bytes: light grey on blue
    0x1F,  // defined code: white on blue
    0x1E,  // data definitions: yellow on blue
    0x2F,  // selected part of a marked line: white on green
    0x30,  // status line: black on cyan
    0x4F,  // error line: white on red
    0x70,  // selected error choice: black on light grey
    0x5F,  // request line: white on magenta
    0x1E,  // highlighted status field: yellow on blue
    0x0F,  // selected request choice: white on black
    0x70,  // editor window: black on light grey
    0x71,  // editor frame: blue on light grey
    0x30,  // help line: black on cyan
    0x1B,  // untested lines: light cyan on blue
};

inline constexpr std::size_t FileSize = 4096;
inline constexpr std::size_t HeaderSize = 32;
inline constexpr std::size_t TextOffset = 0x400;
// The marker's offset: block offset 100 in the eleventh block of 255 bytes,
// well inside the part of a block the search looks at.
inline constexpr std::size_t MarkerOffset = 10 * Block + 100;
// Its block is a whole one, so the search looks at that block's first part only.
static_assert((MarkerOffset / Block + 1) * Block <= FileSize &&
              setup::MarkerFindable(MarkerOffset % Block, setup::SearchBlockSize));
static_assert(MarkerOffset + Marker.size() + DefaultColours.size() <= FileSize);

// Code-like filler: a start-up that prints a line and returns to DOS.
inline constexpr std::array<std::uint8_t, 24> StartCode = {
    0x0E, 0x1F,              // push cs; pop ds
    0xBA, 0xE0, 0x03,        // mov dx, 0x03E0 (the first text)
    0xB4, 0x09,              // mov ah, 9
    0xCD, 0x21,              // int 0x21
    0xB8, 0x00, 0x4C,        // mov ax, 0x4C00
    0xCD, 0x21,              // int 0x21
    0x55, 0x8B, 0xEC,        // push bp; mov bp, sp
    0x83, 0xEC, 0x10,        // sub sp, 16
    0x8B, 0xE5, 0x5D, 0xC3,  // mov sp, bp; pop bp; ret
};

inline constexpr std::string_view Texts[] = {
    "Sample target for vrex-setup.\r\n$",
    "Z80/8080 listing",
    "F1 Help  F2 Save  F3 Load  F10 Quit",
    "Undefined bytes",
    "Label not found",
    "Write listing to file?",
};

void PutWord(std::string& image, std::size_t at, std::uint16_t value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
}

std::string MakeImage() {
  std::string image(FileSize, '\0');
  // The executable header: signature, size in 512-byte pages, header size in
  // 16-byte paragraphs, memory needs, initial registers, relocation table.
  image[0] = 'M';
  image[1] = 'Z';
  PutWord(image, 2, FileSize % 512);
  PutWord(image, 4, (FileSize + 511) / 512);
  PutWord(image, 6, 0);                 // relocations
  PutWord(image, 8, HeaderSize / 16);   // header paragraphs
  PutWord(image, 10, 0x0010);           // minimum extra paragraphs
  PutWord(image, 12, 0xFFFF);           // maximum extra paragraphs
  PutWord(image, 14, 0x0100);           // SS
  PutWord(image, 16, 0x0800);           // SP
  PutWord(image, 20, 0x0000);           // IP
  PutWord(image, 22, 0x0000);           // CS
  PutWord(image, 24, 0x001C);           // relocation table offset

  std::size_t at = HeaderSize;
  std::memcpy(&image[at], StartCode.data(), StartCode.size());
  // A run of near-call and jump shapes with varying operands.
  for (at = HeaderSize + StartCode.size(); at + 3 <= TextOffset; at += 3) {
    image[at] = static_cast<char>(at % 2 == 0 ? 0xE8 : 0xE9);
    image[at + 1] = static_cast<char>((at * 7) & 0x7F);
    image[at + 2] = static_cast<char>((at >> 5) & 0x0F);
  }
  at = TextOffset;
  for (std::string_view text : Texts) {
    std::memcpy(&image[at], text.data(), text.size());
    at += text.size() + 1;
  }
  std::memcpy(&image[MarkerOffset], Marker.data(), Marker.size());
  std::memcpy(&image[MarkerOffset + Marker.size()], DefaultColours.data(), DefaultColours.size());
  return image;
}

bool WriteAll(int fd, const std::string& image) {
  std::size_t done = 0;
  while (done < image.size()) {
    const ssize_t w = ::write(fd, image.data() + done, image.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Writes the image to a temporary file beside output and renames it over
// output, so that output is either the old file or the whole new one.
bool WriteFileAtomically(const std::string& output, const std::string& image, std::string* reason) {
  std::string temp = output + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  const bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, image) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  if (::close(fd) != 0 || !ok) {
    *reason = std::strerror(ok ? errno : savedErrno);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), output.c_str()) != 0) {
    *reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: vrex-sample-target OUTPUT\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  // An option is never taken for a file name: "--help" would be written
  // as a file of that name. "./-name" writes one that begins with -.
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string output = argv[1];
  std::string reason;
  if (!WriteFileAtomically(output, MakeImage(), &reason)) {
    std::fprintf(stderr, "vrex-sample-target: cannot write %s: %s\n", output.c_str(), reason.c_str());
    return 1;
  }
  return 0;
}
