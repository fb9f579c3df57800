// The one clock the program measures its waits on.
#pragma once

namespace vrex::screen {

// Milliseconds on the monotonic clock: for intervals only, never a date.
long long MonotonicMs();

}  // namespace vrex::screen
