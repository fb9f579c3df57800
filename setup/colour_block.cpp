// The target's colour block: finding it, reading its 21 bytes into the colour
// table and writing them back in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <string>

#include "setup/colour_block_search.h"
#include "setup/colour_setup.h"

namespace setup {

int TargetFile = -1;
std::int64_t BlockOffset = 0;
std::string TargetPath;

namespace {

inline constexpr std::string_view DefaultTargetPath = "vrex.exe";
inline constexpr std::string_view OpenFailedText = "Unable to open file ";
inline constexpr std::string_view IllegalFormatText = "Illegal file format";
inline constexpr std::string_view SaveFailedText = "Unable to save file ";

inline constexpr int MarkerLength = static_cast<int>(ColorBlockMarker.size());
// The last block offset at which a marker is found in a block of more than
// WholeBlockLimit bytes.
inline constexpr int LastFindableOffset = SearchedPrefix - MarkerLength;
static_assert(MarkerFindable(LastFindableOffset, SearchBlockSize));
static_assert(!MarkerFindable(LastFindableOffset + 1, SearchBlockSize));
static_assert(MarkerFindable(WholeBlockLimit - MarkerLength, WholeBlockLimit));
static_assert(!MarkerFindable(LastFindableOffset + 1, WholeBlockLimit + 1));

// Bytes carried from one chunk to the next: the start of a marker cut by the
// chunk's end, or a marker whose fate waits on where the file ends (it starts
// past LastFindableOffset, so fewer than WholeBlockLimit + 1 - LastFindableOffset
// bytes of it and after it are held).
inline constexpr std::size_t CarryRoom = 32;
static_assert(CarryRoom >= static_cast<std::size_t>(WholeBlockLimit + 1 - (LastFindableOffset + 1)));

// The first marker in [from, from + length), or nullptr: memchr runs to each
// first character (vectorised in the C library), memcmp checks the rest.
const char* FindMarker(const char* from, std::size_t length) {
  const std::size_t m = ColorBlockMarker.size();
  const char* const end = from + length;
  while (static_cast<std::size_t>(end - from) >= m) {
    const void* p = std::memchr(from, ColorBlockMarker[0], static_cast<std::size_t>(end - from) - m + 1);
    if (p == nullptr) return nullptr;
    const char* at = static_cast<const char*>(p);
    if (std::memcmp(at + 1, ColorBlockMarker.data() + 1, m - 1) == 0) return at;
    from = at + 1;
  }
  return nullptr;
}

// pread that retries on EINTR.
ssize_t ReadAt(int fd, char* into, std::size_t count, std::int64_t offset) {
  ssize_t r;
  do {
    r = ::pread(fd, into, count, static_cast<off_t>(offset));
  } while (r < 0 && errno == EINTR);
  return r;
}

// Reads exactly count bytes at offset: true, or false at a read error or the
// file's end.
bool ReadExactly(int fd, char* into, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t r = ReadAt(fd, into + done, count - done, offset + static_cast<std::int64_t>(done));
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string SaveFailure(std::string_view reason) {
  std::string line(SaveFailedText);
  line += TargetPath;
  line += ": ";
  line += reason;
  return line;
}

void Report(std::string* failure, std::string_view reason) {
  if (failure != nullptr) *failure = SaveFailure(reason);
}

}  // namespace

SearchResult FindColorBlock(int fd, std::size_t chunkSize) {
  chunkSize = std::max<std::size_t>(chunkSize, 1);
  // Left uninitialised: only the pages a read fills are ever touched.
  // Every read lands at the same 64-byte aligned place, the undecided tail of
  // the chunk before moved just in front of it: the kernel's copy from the
  // page cache runs several times slower into a misaligned destination.
  const auto buffer = std::make_unique_for_overwrite<char[]>(chunkSize + CarryRoom + 64);
  char* const readAt = buffer.get() + CarryRoom +
                       (64 - reinterpret_cast<std::uintptr_t>(buffer.get() + CarryRoom) % 64) % 64;
  char* data = readAt;
  std::int64_t base = 0;  // file offset of data[0]
  std::size_t held = 0;   // bytes in data
  std::size_t next = 0;   // first position not yet examined as a marker start
  bool atEnd = false;
  const std::size_t m = ColorBlockMarker.size();

  for (;;) {
    const ssize_t r = ReadAt(fd, data + held, chunkSize, base + static_cast<std::int64_t>(held));
    if (r < 0) return {SearchStatus::ReadError, -1};
    if (r == 0) atEnd = true;
    held += static_cast<std::size_t>(r);
    const std::int64_t end = base + static_cast<std::int64_t>(held);

    while (next + m <= held) {
      const void* hit = FindMarker(data + next, held - next);
      if (hit == nullptr) {
        next = held - m + 1;
        break;
      }
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      const std::int64_t offset = base + static_cast<std::int64_t>(at);
      const int inBlock = static_cast<int>(offset % SearchBlockSize);
      if (inBlock <= LastFindableOffset) return {SearchStatus::Found, offset};
      // Past the 225 searched bytes of a long block; found only when the file
      // ends early enough for this to be a short last block, searched whole.
      const std::int64_t blockStart = offset - inBlock;
      if (end > blockStart + WholeBlockLimit) {
        next = at + 1;
        continue;
      }
      if (atEnd) return {SearchStatus::Found, offset};
      next = at;  // decided by the next read
      break;
    }
    if (atEnd) return {SearchStatus::NotFound, -1};

    // Keep what is still undecided at the front of the buffer.
    const std::size_t tail = held - next;
    std::memmove(readAt - tail, data + next, tail);
    data = readAt - tail;
    base += static_cast<std::int64_t>(next);
    held = tail;
    next = 0;
  }
}

bool LoadColorBlock(std::span<char* const> args) {
  CloseTarget();
  // The shell has already split the command line, so an argument is taken
  // whole, blanks and all.
  TargetPath = args.size() >= 2 && args[1] != nullptr ? std::string(args[1])
                                                      : std::string(DefaultTargetPath);

  // An existing file only; O_NONBLOCK so that a FIFO cannot hold the open up.
  int fd = ::open(TargetPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    CloseQuietly(fd);
    screen::WriteStdOut(std::string(OpenFailedText) + TargetPath);
    return false;
  }

  const SearchResult found = FindColorBlock(fd);
  std::array<char, ColorCount> colours{};
  // A marker too near the end for its 21 bytes is no block: the file is never
  // made longer by a save.
  if (found.status != SearchStatus::Found ||
      !ReadExactly(fd, colours.data(), colours.size(), found.markerOffset + MarkerLength)) {
    CloseQuietly(fd);
    screen::WriteStdOut(IllegalFormatText);
    return false;
  }

  for (int i = 0; i < ColorCount; ++i) ColorTable[i] = static_cast<TextAttribute>(colours[i]);
  BlockOffset = found.markerOffset + MarkerLength;
  TargetFile = fd;
  return true;
}

bool SaveColorBlock(std::string* failure) {
  if (TargetFile < 0) {
    Report(failure, "the file is not open");
    return false;
  }
  std::array<char, ColorCount> colours{};
  for (int i = 0; i < ColorCount; ++i) colours[i] = static_cast<char>(ColorTable[i]);

  std::size_t done = 0;
  while (done < colours.size()) {
    const ssize_t w = ::pwrite(TargetFile, colours.data() + done, colours.size() - done,
                               static_cast<off_t>(BlockOffset + static_cast<std::int64_t>(done)));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const std::string reason = w < 0 ? std::strerror(errno) : "nothing could be written";
      CloseTarget();
      Report(failure, reason);
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  if (::fsync(TargetFile) != 0) {
    const std::string reason = std::strerror(errno);
    CloseTarget();
    Report(failure, reason);
    return false;
  }
  const int fd = TargetFile;
  TargetFile = -1;
  if (::close(fd) != 0) {
    Report(failure, std::strerror(errno));
    return false;
  }
  return true;
}

void CloseTarget() { CloseQuietly(TargetFile); }

}  // namespace setup
