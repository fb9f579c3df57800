// Fuzzes the colour block search: arbitrary bytes become a file in memory,
// and the chunked search (at the chunk size the input picks) and the loading
// of the block must agree with a plain block-by-block reading of the rule.
//
// Input: two bytes choosing the chunk size, one mode byte, then the file. In
// the odd modes a few marker copies (some cut short or with a wrong letter)
// are written into the file at offsets the input gives, since random bytes
// almost never hold the 12 marker characters.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "setup/colour_block_search.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"

using namespace vrex;

namespace {

constexpr std::size_t MarkerLength = setup::ColorBlockMarker.size();

[[noreturn]] void Fail(const char* what, std::int64_t expected, std::int64_t got) {
  std::fprintf(stderr, "fuzz_search: %s: expected %lld, got %lld\n", what,
               static_cast<long long>(expected), static_cast<long long>(got));
  std::abort();
}

// The rule read literally: blocks of 255 bytes from offset 0, each read
// whole; a block of n bytes is searched over 225 bytes when n > 235, else over
// all n; the first marker lying wholly in the searched part is the find;
// otherwise on to the next block until the end of the file. Gives the offset
// of the marker's first byte, or -1.
std::int64_t ReferenceSearch(const std::vector<std::uint8_t>& file) {
  const std::string_view marker = setup::ColorBlockMarker;
  std::size_t start = 0;
  for (;;) {
    const std::size_t n = std::min<std::size_t>(setup::SearchBlockSize, file.size() - start);
    const std::size_t searched = n > 235 ? 225 : n;
    for (std::size_t p = 0; p + MarkerLength <= searched; ++p) {
      if (std::memcmp(file.data() + start + p, marker.data(), MarkerLength) == 0)
        return static_cast<std::int64_t>(start + p);
    }
    start += n;
    if (start >= file.size()) return -1;
  }
}

// Chunk sizes: mostly small (1-300, where a marker or a block's searched part
// is cut by chunk ends everywhere), sometimes the program's own 1 MiB.
std::size_t ChunkOf(std::uint8_t hi, std::uint8_t lo) {
  const unsigned v = (unsigned{hi} << 8) | lo;
  if (v >= 0xF000) return setup::DefaultSearchChunk;
  return v % 300 + 1;
}

// Writes a marker, a marker cut to its first `keep` bytes, or a marker with
// one letter changed, at offset `at` (clipped at the file's end).
void Plant(std::vector<std::uint8_t>& file, std::size_t at, std::uint8_t how) {
  if (file.empty()) return;
  at %= file.size() + 1;
  std::array<std::uint8_t, MarkerLength> text{};
  std::memcpy(text.data(), setup::ColorBlockMarker.data(), MarkerLength);
  std::size_t keep = MarkerLength;
  switch (how % 4) {
    case 0:
    case 1:
      break;
    case 2:
      keep = how / 4 % MarkerLength;
      break;
    case 3:
      text[how / 4 % MarkerLength] ^= 0x20;  // one letter in the other case
      break;
  }
  for (std::size_t i = 0; i < keep && at + i < file.size(); ++i) file[at + i] = text[i];
}

std::vector<std::uint8_t> FileOf(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
  if (mode % 2 == 0) return {data, data + size};
  // Plants: three bytes each (offset high, offset low, how), in front of the
  // file's own bytes.
  const std::size_t plants = std::min<std::size_t>(mode / 2 % 8, size / 3);
  std::vector<std::uint8_t> file(data + plants * 3, data + size);
  // Room for several blocks even from a short input.
  const std::size_t minimum = (mode / 16) * 64;
  if (file.size() < minimum) file.resize(minimum, static_cast<std::uint8_t>(mode));
  for (std::size_t i = 0; i < plants; ++i) {
    const std::size_t at = (std::size_t{data[3 * i]} << 8) | data[3 * i + 1];
    Plant(file, at, data[3 * i + 2]);
  }
  return file;
}

int MakeFile(const std::vector<std::uint8_t>& file) {
  const int fd = ::memfd_create("fuzz_search", 0);
  if (fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  std::size_t done = 0;
  while (done < file.size()) {
    const ssize_t w = ::write(fd, file.data() + done, file.size() - done);
    if (w <= 0) {
      std::perror("write");
      std::abort();
    }
    done += static_cast<std::size_t>(w);
  }
  return fd;
}

// The whole load through a path to the same file: found only with all 21
// colour bytes present, and then exactly those bytes and the offset after
// the marker.
void CheckLoad(int fd, const std::vector<std::uint8_t>& file, std::int64_t marker) {
  screen::InitScreen();
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  char program[] = "vrex-setup";
  std::array<char*, 2> args = {program, path.data()};
  setup::ColorTable.fill(0);
  const bool loaded = setup::LoadColorBlock(args);
  const bool whole = marker >= 0 && static_cast<std::size_t>(marker) + MarkerLength +
                                            setup::ColorCount <= file.size();
  if (loaded != whole) Fail("load succeeded", whole, loaded);
  if (loaded) {
    if (setup::BlockOffset != marker + static_cast<std::int64_t>(MarkerLength))
      Fail("block offset", marker + static_cast<std::int64_t>(MarkerLength), setup::BlockOffset);
    for (int i = 0; i < setup::ColorCount; ++i) {
      const std::uint8_t expected = file[static_cast<std::size_t>(marker) + MarkerLength + i];
      if (setup::ColorTable[i] != expected) Fail("colour byte", expected, setup::ColorTable[i]);
    }
    if (!screen::CapturedOutput().empty())
      Fail("output length", 0, static_cast<std::int64_t>(screen::CapturedOutput().size()));
  } else if (screen::CapturedOutput() != "Illegal file format\n") {
    std::fprintf(stderr, "fuzz_search: unexpected message: %s\n", screen::CapturedOutput().c_str());
    std::abort();
  }
  setup::CloseTarget();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t chunk = ChunkOf(data[0], data[1]);
  const std::vector<std::uint8_t> file = FileOf(data + 3, size - 3, data[2]);

  const int fd = MakeFile(file);
  const std::int64_t expected = ReferenceSearch(file);
  const setup::SearchResult got = setup::FindColorBlock(fd, chunk);
  if (got.status == setup::SearchStatus::ReadError) Fail("read error", 0, 1);
  const bool found = got.status == setup::SearchStatus::Found;
  if (found != (expected >= 0)) Fail("found", expected >= 0, found);
  if (found && got.markerOffset != expected) Fail("marker offset", expected, got.markerOffset);
  if (!found && got.markerOffset != -1) Fail("offset when not found", -1, got.markerOffset);
  // The load searches with the program's 1 MiB chunk, which costs most of a
  // run: always when there is a block to load, now and then when not.
  if (expected >= 0 || (data[2] & 0x40) != 0) CheckLoad(fd, file, expected);
  ::close(fd);
  return 0;
}
