// search_file: the files and reference searches behind the search figures.
//
//   search_file make PATH MIB   writes MIB MiB of pseudo-random bytes holding,
//                               every 64 KiB, a marker at a block offset the
//                               search passes over: no findable block
//   search_file blockwise PATH  the block-wise search as the rule states it:
//                               one read of 255 bytes per block
//   search_file chunked PATH    1 MiB reads, per block memchr + memcmp
//   search_file find PATH       the program's own search (FindColorBlock)
//   search_file check           the program's search against the block-wise
//                               one on files with markers around every edge
//
// The three searches print the marker's offset, or "not found".
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "setup/colour_block_search.h"
#include "unfindable_file.h"

using namespace vrex;

namespace {

constexpr std::string_view kMarker = setup::ColorBlockMarker;
constexpr int kBlock = setup::SearchBlockSize;

// The bytes of a block of n bytes that the rule looks at.
int Searched(int n) { return n > setup::WholeBlockLimit ? setup::SearchedPrefix : n; }

// Offset of the first marker wholly within data[0, searched), or -1.
int FindIn(const char* data, int searched) {
  const int m = static_cast<int>(kMarker.size());
  for (int p = 0; p + m <= searched; ++p) {
    const void* hit = std::memchr(data + p, kMarker[0], static_cast<std::size_t>(searched - m - p + 1));
    if (hit == nullptr) return -1;
    p = static_cast<int>(static_cast<const char*>(hit) - data);
    if (std::memcmp(data + p, kMarker.data(), kMarker.size()) == 0) return p;
  }
  return -1;
}

// One read() of 255 bytes per block, as the rule is written.
std::int64_t Blockwise(int fd) {
  char block[kBlock];
  std::int64_t start = 0;
  for (;;) {
    int n = 0;
    while (n < kBlock) {
      const ssize_t r = ::read(fd, block + n, static_cast<std::size_t>(kBlock - n));
      if (r <= 0) break;
      n += static_cast<int>(r);
    }
    if (n == 0) return -1;
    const int at = FindIn(block, Searched(n));
    if (at >= 0) return start + at;
    if (n < kBlock) return -1;
    start += n;
  }
}

// Large reads, then the same per-block search over the buffer.
std::int64_t Chunked(int fd) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr std::size_t kRoom = kChunk / kBlock * kBlock;  // whole blocks per read
  std::vector<char> buffer(kRoom);
  std::int64_t base = 0;
  for (;;) {
    std::size_t held = 0;
    while (held < kRoom) {
      const ssize_t r = ::read(fd, buffer.data() + held, kRoom - held);
      if (r <= 0) break;
      held += static_cast<std::size_t>(r);
    }
    for (std::size_t b = 0; b < held; b += kBlock) {
      const int n = static_cast<int>(std::min<std::size_t>(kBlock, held - b));
      const int at = FindIn(buffer.data() + b, Searched(n));
      if (at >= 0) return base + static_cast<std::int64_t>(b) + at;
    }
    if (held < kRoom) return -1;
    base += static_cast<std::int64_t>(held);
  }
}

std::int64_t Program(int fd) {
  const setup::SearchResult r = setup::FindColorBlock(fd);
  return r.status == setup::SearchStatus::Found ? r.markerOffset : -1;
}

int Open(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::fprintf(stderr, "search_file: cannot open %s\n", path);
  return fd;
}

int Print(std::int64_t offset) {
  if (offset < 0) {
    std::printf("not found\n");
  } else {
    std::printf("%lld\n", static_cast<long long>(offset));
  }
  return 0;
}

int Make(const char* path, long mib) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  const std::int64_t size = static_cast<std::int64_t>(mib) << 20;
  if (!bench::WriteUnfindableFile(fd, size)) {
    ::close(fd);
    return 1;
  }
  return ::close(fd) == 0 ? 0 : 1;
}

// Files of several sizes with one marker at each offset around the block and
// chunk edges, plus files with a passed-over marker first.
int Check() {
  char path[] = "/tmp/vrex-search-check-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 1;
  ::unlink(path);
  std::mt19937 random(11);
  int cases = 0, failures = 0;
  auto run = [&](const std::vector<char>& data, std::size_t chunk) {
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
      return;
    ::lseek(fd, 0, SEEK_SET);
    const std::int64_t want = Blockwise(fd);
    const setup::SearchResult r = setup::FindColorBlock(fd, chunk);
    const std::int64_t got = r.status == setup::SearchStatus::Found ? r.markerOffset : -1;
    ++cases;
    if (got != want) {
      ++failures;
      std::printf("size %zu chunk %zu: block-wise %lld, program %lld\n", data.size(), chunk,
                  static_cast<long long>(want), static_cast<long long>(got));
    }
  };
  const std::size_t sizes[] = {12, 235, 236, 254, 255, 256, 490, 510, 4096, 70000};
  const std::size_t chunks[] = {1, 13, 255, 4096, setup::DefaultSearchChunk};
  for (std::size_t size : sizes) {
    std::vector<char> data(size);
    for (char& c : data) c = static_cast<char>('a' + random() % 26);
    for (std::size_t at = 0; at + kMarker.size() <= size; ++at) {
      // Every offset in the first blocks and at the end; further in, those
      // at the edges of a block's searched part and of the 4 KiB reads.
      const std::size_t inBlock = at % kBlock;
      const bool edge = at < 3 * kBlock || at + 40 > size || (inBlock >= 210 && inBlock <= 216) ||
                        inBlock == 0 || inBlock == 254 || at % 4096 > 4080;
      if (!edge) continue;
      std::vector<char> with = data;
      std::memcpy(&with[at], kMarker.data(), kMarker.size());
      // A passed-over marker ahead of it, when there is room.
      if (at >= kBlock) std::memcpy(&with[at - at % kBlock - kBlock + 220], kMarker.data(), kMarker.size());
      for (std::size_t chunk : chunks)
        if (chunk > 1 || size <= 4096) run(with, chunk);
    }
  }
  ::close(fd);
  std::printf("%d cases, %d differ\n", cases, failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 4) return Make(argv[2], std::strtol(argv[3], nullptr, 10));
  if (mode == "check" && argc == 2) return Check();
  if (argc == 3 && (mode == "blockwise" || mode == "chunked" || mode == "find")) {
    const int fd = Open(argv[2]);
    if (fd < 0) return 1;
    return Print(mode == "blockwise" ? Blockwise(fd) : mode == "chunked" ? Chunked(fd) : Program(fd));
  }
  std::fprintf(stderr,
               "usage: search_file make PATH MIB | blockwise PATH | chunked PATH | find PATH | check\n");
  return 2;
}
