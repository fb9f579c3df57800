// The target's colour block: finding it, reading its 21 bytes into the colour
// table and writing them back in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "setup/colour_block.h"

#include "screen/clock.h"
#include "screen/memory.h"
#include "setup/colour_block_search.h"

namespace vrex::setup {

LoadedTarget TargetFile;
std::int64_t BlockOffset = 0;

namespace {

inline constexpr const char* DefaultTargetPath = "vrex.exe";
inline constexpr std::string_view OpenFailedText = "Unable to open file ";
inline constexpr std::string_view IllegalFormatText = "Illegal file format";
inline constexpr std::string_view SaveFailedText = "Unable to save file ";
inline constexpr std::string_view ChangedText = "the file changed since it was read";
inline constexpr std::string_view NotWritableText = "the file must be writable";
inline constexpr std::string_view NotRegularText = "not a regular file";
inline constexpr std::string_view NotOpenText = "the file is not open";
inline constexpr std::string_view BusyText = "another program is using it";
inline constexpr std::string_view NothingWrittenText = "nothing could be written";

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

// Writes head, the target's path with its non-printable bytes escaped, and
// tail as one line through report; "Insufficient memory" when there is no
// room for the line.
void WritePathLine(std::string_view head, std::string_view tail, void (*report)(std::string_view line)) {
  WriteEscapedLine(head, TargetFile.path, tail, report);
}

// Why the target cannot be used, after the ": " of the open line: a file
// that opens for reading but not for writing is said to have to be
// writable, since the bare "Permission denied" would not say which of the
// two is missing; a file that opens but is no regular file (a FIFO, a
// device) is named so; else the system's own text for the failure.
std::string_view OpenFailureReason(int fd, int error, bool regular) {
  if (fd >= 0 && error == 0 && !regular) return NotRegularText;
  if (fd < 0 && error == EACCES) {
    const int readable = ::open(TargetFile.path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (readable >= 0) {
      ::close(readable);
      return NotWritableText;
    }
  }
  return std::strerror(error);
}

SaveResult Failure(SaveStatus status, int error = 0, int written = 0) {
  CloseTarget();
  return SaveResult{status, error, written};
}

// pwrite of the whole of bytes at offset, through interruptions: 0, or the
// errno of the failure (-1 for a write that wrote nothing and gave no error),
// the count of bytes written before it in *written either way.
int WriteAllAt(int fd, const char* bytes, std::size_t count, std::int64_t offset, std::size_t* written) {
  std::size_t& done = *written;
  done = 0;
  while (done < count) {
    const ssize_t w = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return -1;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

// A write lock on the block's 33 bytes, held by the open file description
// (so that it is the program's whatever else holds the file open), tried
// without waiting: 0, EAGAIN while another program holds a lock on them, or
// the errno of the failure. It ends when the file is closed.
int TryLockBlock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(BlockOffset - MarkerLength);
  lock.l_len = BlockLength;
  int r;
  do {
    r = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

// Takes the block's lock. While another program holds it, wait runs between
// the tries, for LockWaitLimitMs in all on clock: a blocking wait would hold
// the user at the question for as long as the other program pleases, and let
// no signal end it. Saved once the lock is held, else how the save ends.
SaveResult LockBlock(int fd, LockWait wait, LockClock clock) {
  const long long start = clock();
  for (;;) {
    const int error = TryLockBlock(fd);
    if (error == 0) return SaveResult{SaveStatus::Saved, 0, 0};
    if (error != EAGAIN) return SaveResult{SaveStatus::Failed, error, 0};
    const long long waited = clock() - start;
    if (wait == nullptr || waited >= LockWaitLimitMs) return SaveResult{SaveStatus::Busy, 0, 0};
    const int pause = static_cast<int>(std::min<long long>(LockRetryMs, LockWaitLimitMs - waited));
    if (!wait(pause)) return SaveResult{SaveStatus::Interrupted, 0, 0};
  }
}

// Whether the target is still the file read at start-up: its path names the
// open file (the same device and inode), the file holds the whole block, and
// the block's bytes are those read then.
bool StillAsRead(int fd) {
  struct stat atPath {};
  struct stat held {};
  if (::stat(TargetFile.path, &atPath) != 0 || ::fstat(fd, &held) != 0) return false;
  if (atPath.st_dev != held.st_dev || atPath.st_ino != held.st_ino) return false;
  if (held.st_size < BlockOffset + ColorCount) return false;
  char now[BlockLength];
  return ReadExactly(fd, now, sizeof now, BlockOffset - MarkerLength) &&
         std::memcmp(now, TargetFile.loaded.data(), sizeof now) == 0;
}

// The search in a buffer of chunkSize + CarryRoom + 64 bytes. Every read
// lands at the same 64-byte aligned place, the undecided tail of the chunk
// before moved just in front of it: the kernel's copy from the page cache
// runs several times slower into a misaligned destination.
SearchResult SearchIn(int fd, std::size_t chunkSize, char* buffer) {
  char* const readAt = buffer + CarryRoom +
                       (64 - reinterpret_cast<std::uintptr_t>(buffer + CarryRoom) % 64) % 64;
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

}  // namespace

void WriteEscapedLine(std::string_view head, std::string_view name, std::string_view tail,
                      void (*write)(std::string_view line)) {
  const std::size_t escaped = screen::EscapeNonPrintable(name, nullptr, SIZE_MAX);
  const std::size_t size = head.size() + escaped + tail.size();
  char* line = nullptr;
  if (!screen::TryAllocate(size, line)) {
    write(InsufficientMemoryText);
    return;
  }
  head.copy(line, head.size());
  screen::EscapeNonPrintable(name, line + head.size(), escaped);
  tail.copy(line + head.size() + escaped, tail.size());
  write(std::string_view(line, size));
  screen::ReleaseAndClear(line, size);
}

SearchResult FindColorBlock(int fd, std::size_t chunkSize) {
  chunkSize = std::max<std::size_t>(chunkSize, 1);
  // A block this large comes as fresh zero pages from the kernel: only the
  // pages a read fills are ever touched.
  const std::size_t bufferSize = chunkSize + CarryRoom + 64;
  char* buffer = nullptr;
  if (!screen::TryAllocate(bufferSize, buffer)) return {SearchStatus::OutOfMemory, -1};
  const SearchResult result = SearchIn(fd, chunkSize, buffer);
  screen::ReleaseAndClear(buffer, bufferSize);
  return result;
}

bool LoadColorBlock(std::span<char* const> args, TargetAccess access, void (*report)(std::string_view line)) {
  CloseTarget();
  // The shell has already split the command line, so an argument is taken
  // whole, blanks and all.
  TargetFile.path = args.size() >= 2 && args[1] != nullptr ? args[1] : DefaultTargetPath;

  // An existing file only; O_NONBLOCK so that a FIFO cannot hold the open up.
  const int mode = access == TargetAccess::ReadOnly ? O_RDONLY : O_RDWR;
  int fd = ::open(TargetFile.path, mode | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  int error = fd < 0 ? errno : 0;
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) != 0) error = errno;
  if (fd < 0 || error != 0 || !S_ISREG(info.st_mode)) {
    const std::string_view reason = OpenFailureReason(fd, error, S_ISREG(info.st_mode));
    CloseQuietly(fd);
    char tail[160];
    const int length = std::snprintf(tail, sizeof tail, ": %.*s", static_cast<int>(reason.size()), reason.data());
    WritePathLine(OpenFailedText, std::string_view(tail, std::clamp(length, 0, static_cast<int>(sizeof tail) - 1)),
                  report);
    return false;
  }

  const SearchResult found = FindColorBlock(fd);
  if (found.status == SearchStatus::OutOfMemory) {
    CloseQuietly(fd);
    report(InsufficientMemoryText);
    return false;
  }
  // A marker too near the end for its 21 bytes is no block: the file is never
  // made longer by a save.
  if (found.status != SearchStatus::Found ||
      !ReadExactly(fd, TargetFile.loaded.data(), TargetFile.loaded.size(), found.markerOffset)) {
    CloseQuietly(fd);
    report(IllegalFormatText);
    return false;
  }

  for (int i = 0; i < ColorCount; ++i) ColorTable[i] = static_cast<TextAttribute>(TargetFile.loaded[MarkerLength + i]);
  BlockOffset = found.markerOffset + MarkerLength;
  TargetFile.fd = fd;
  return true;
}

SaveResult SaveColorBlock(LockWait wait, LockClock clock) {
  const int fd = TargetFile.fd;
  if (fd < 0) return Failure(SaveStatus::NotOpen);
  if (const SaveResult locked = LockBlock(fd, wait, clock != nullptr ? clock : screen::MonotonicMs);
      locked.status != SaveStatus::Saved) {
    return Failure(locked.status, locked.error);
  }
  if (!StillAsRead(fd)) return Failure(SaveStatus::Changed);

  char colours[ColorCount];
  for (int i = 0; i < ColorCount; ++i) colours[i] = static_cast<char>(ColorTable[i]);
  std::size_t written = 0;
  if (const int error = WriteAllAt(fd, colours, sizeof colours, BlockOffset, &written); error != 0) {
    return Failure(SaveStatus::WriteFailed, error, static_cast<int>(written));
  }
  if (::fsync(fd) != 0) return Failure(SaveStatus::Failed, errno);
  TargetFile.fd = -1;
  if (::close(fd) != 0) return SaveResult{SaveStatus::Failed, errno, 0};
  return SaveResult{SaveStatus::Saved, 0, 0};
}

TextAttribute ColourAsRead(int entry) {
  return entry >= 0 && entry < ColorCount ? static_cast<TextAttribute>(TargetFile.loaded[MarkerLength + entry]) : 0;
}

void WriteSaveFailure(const SaveResult& result, void (*report)(std::string_view line)) {
  // ": " and the reason: a system error's text, and for a failed write how
  // much of it landed.
  char tail[160];
  const char* reason = result.error > 0 ? std::strerror(result.error) : NothingWrittenText.data();
  int length = 0;
  switch (result.status) {
    case SaveStatus::Saved: return;
    case SaveStatus::NotOpen:
      length = std::snprintf(tail, sizeof tail, ": %s", NotOpenText.data());
      break;
    case SaveStatus::Changed:
      length = std::snprintf(tail, sizeof tail, ": %s", ChangedText.data());
      break;
    case SaveStatus::Busy:
      length = std::snprintf(tail, sizeof tail, ": %s", BusyText.data());
      break;
    // The program ends by the signal and says nothing, as it does at any other moment.
    case SaveStatus::Interrupted: return;
    case SaveStatus::Failed:
      length = std::snprintf(tail, sizeof tail, ": %s", reason);
      break;
    case SaveStatus::WriteFailed:
      length = std::snprintf(tail, sizeof tail, ": %s (%d of %d bytes written)", reason, result.written, ColorCount);
      break;
  }
  const std::size_t size = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof tail - 1);
  WritePathLine(SaveFailedText, std::string_view(tail, size), report);
}

void CloseTarget() { CloseQuietly(TargetFile.fd); }

}  // namespace vrex::setup
