// Heap memory that can run out softly: every block of the menu system, the
// pop-up windows and saved screen areas comes from here, so that a shortage
// is a false result rather than the end of the program. Tests can make the
// Nth request fail and count the blocks still held.
#pragma once

#include <cstddef>

namespace vrex::screen {

// Gets size bytes, all zero, into block: true; or false and block empty.
bool TryAllocateBytes(std::size_t size, void*& block);
// Frees block when it is set and empties it.
void ReleaseBytes(void*& block, std::size_t size);

// Typed forms: TryAllocate(size, p) / ReleaseAndClear(p, size).
template <class T>
bool TryAllocate(std::size_t size, T*& block) {
  void* raw = nullptr;
  bool ok = TryAllocateBytes(size, raw);
  block = static_cast<T*>(raw);
  return ok;
}
template <class T>
void ReleaseAndClear(T*& block, std::size_t size) {
  void* raw = block;
  ReleaseBytes(raw, size);
  block = nullptr;
}

// Test hook: the nth request from now (1 = the next one) fails, and only that
// one; 0 turns failing off.
void FailAllocationAt(long n);
// Requests made since the program started (or since ResetAllocationCounts).
long AllocationRequests();
// Blocks got and not yet released.
long BlocksHeld();
// Sets both counts to zero and turns failing off.
void ResetAllocationCounts();

}  // namespace vrex::screen
