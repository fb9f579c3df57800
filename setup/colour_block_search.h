// The search for the target's colour block, apart from the file handling
// around it, so that tests and benchmarks can run it on any descriptor.
//
// The rule is fixed, so that a given file always yields the same block: the
// file is taken as blocks of 255 bytes from offset 0; in a block only the first
// 225 bytes are looked at (all of them in a last block of at most 235 bytes),
// and a marker counts only when it lies wholly in that part. The first such
// marker in file order is the block's. The file itself is read in large
// chunks, so that the cost is that of a memory scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vrex::setup {

// The 12 characters in front of the colour bytes, matched case-exactly.
inline constexpr std::string_view ColorBlockMarker = "Colors setup";
// Size of one search block.
inline constexpr int SearchBlockSize = 255;
// Bytes read per system call; the search keeps one buffer of about this size.
inline constexpr std::size_t DefaultSearchChunk = std::size_t{1} << 20;

enum class SearchStatus { Found, NotFound, ReadError, OutOfMemory };

struct SearchResult {
  SearchStatus status;
  std::int64_t markerOffset;  // file offset of the marker's first byte when Found, else -1
};

// In a block longer than WholeBlockLimit bytes only the first SearchedPrefix
// bytes are looked at.
inline constexpr int WholeBlockLimit = 235;
inline constexpr int SearchedPrefix = 225;

// Whether a marker starting at blockOffset (0-254) in a block of blockLength
// bytes (1-255) is one the block-wise search finds.
constexpr bool MarkerFindable(int blockOffset, int blockLength) {
  const int searched = blockLength > WholeBlockLimit ? SearchedPrefix : blockLength;
  return blockOffset + static_cast<int>(ColorBlockMarker.size()) <= searched;
}

// Finds the first findable marker in the file behind fd, reading it from
// offset 0 with pread in chunks of chunkSize bytes (at least 1) into one
// buffer got through TryAllocate (OutOfMemory when it cannot be had); the
// file position is not used.
SearchResult FindColorBlock(int fd, std::size_t chunkSize = DefaultSearchChunk);

}  // namespace vrex::setup
