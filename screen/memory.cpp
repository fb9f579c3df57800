// Heap blocks that can fail softly, with a test hook and a count of blocks held.

#include "screen/memory.h"

#include <cstdlib>

namespace vrex::screen {

namespace {
long requests = 0;
long held = 0;
long failAt = 0;  // the request number that fails; 0: none
}  // namespace

bool TryAllocateBytes(std::size_t size, void*& block) {
  block = nullptr;
  ++requests;
  if (failAt != 0 && requests == failAt) return false;
  block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) return false;
  ++held;
  return true;
}

void ReleaseBytes(void*& block, std::size_t) {
  if (block == nullptr) return;
  std::free(block);
  block = nullptr;
  --held;
}

void FailAllocationAt(long n) { failAt = n == 0 ? 0 : requests + n; }
long AllocationRequests() { return requests; }
long BlocksHeld() { return held; }
void ResetAllocationCounts() {
  requests = 0;
  held = 0;
  failAt = 0;
}

}  // namespace vrex::screen
