// Writes the benchmarks' search file: random bytes with a marker every 64 KiB
// that the block rule passes over (block offset 230), so that the search
// reads the whole file and finds nothing.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "setup/colour_block_search.h"

namespace bench {

// Writes size bytes at the start of fd; false when a write fails.
inline bool WriteUnfindableFile(int fd, std::int64_t size) {
  std::vector<char> chunk(std::size_t{1} << 20);
  std::mt19937_64 random(7);
  for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(chunk.size())) {
    for (std::size_t i = 0; i < chunk.size(); i += 8) {
      const std::uint64_t r = random();
      std::memcpy(&chunk[i], &r, 8);
    }
    for (std::size_t i = 0; i + 65536 <= chunk.size(); i += 65536) {
      const std::int64_t offset = at + static_cast<std::int64_t>(i);
      const std::int64_t markerAt = offset - offset % 255 + 230 - at;
      if (markerAt >= 0 && markerAt + 12 <= static_cast<std::int64_t>(chunk.size()))
        std::memcpy(&chunk[static_cast<std::size_t>(markerAt)], vrex::setup::ColorBlockMarker.data(), 12);
    }
    if (::pwrite(fd, chunk.data(), chunk.size(), at) != static_cast<ssize_t>(chunk.size()))
      return false;
  }
  return true;
}

}  // namespace bench
