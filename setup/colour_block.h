// The target's colour block: the target opened, its block found and read
// into the colour table, and the 21 colours written back in place under a
// lock, only over the very bytes that were read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/text_screen.h"
#include "setup/colour_block_search.h"
#include "setup/colour_table.h"

namespace vrex::setup {

// The marker and the colour bytes behind it.
inline constexpr int BlockLength = static_cast<int>(ColorBlockMarker.size()) + ColorCount;

// The open target: its descriptor (-1 when closed), the path it was opened
// by (the program's argument itself, which lives as long as the program, or
// "vrex.exe"), and its block as read at start-up, over which alone a save
// writes.
struct LoadedTarget {
  int fd = -1;
  const char* path = "";
  std::array<char, BlockLength> loaded{};
};
extern LoadedTarget TargetFile;
// The file offset of the target's first colour byte.
extern std::int64_t BlockOffset;

// The line of a run stopped for want of memory.
inline constexpr std::string_view InsufficientMemoryText = "Insufficient memory";

// Takes the path from args (args[0] the program; the first argument, or
// "vrex.exe"), opens the target, finds its block and fills ColorTable. On
// failure writes "Unable to open file <path>: <reason>" (the path's
// non-printable bytes escaped), "Illegal file format" or "Insufficient
// memory" through report (standard output unless the caller says) and gives
// false. With ReadOnly the target is opened for reading only (it cannot be
// saved).
enum class TargetAccess { ReadWrite, ReadOnly };
bool LoadColorBlock(std::span<char* const> args, TargetAccess access = TargetAccess::ReadWrite,
                    void (*report)(std::string_view line) = screen::WriteStdOut);
// The colour of entry 0-20 as the last LoadColorBlock read it, before any edit.
TextAttribute ColourAsRead(int entry);

// Writes head, name with its non-printable bytes escaped, and tail as one
// line through write; "Insufficient memory" through it when there is no room.
void WriteEscapedLine(std::string_view head, std::string_view name, std::string_view tail,
                      void (*write)(std::string_view line));

// How a save ended.
enum class SaveStatus {
  Saved,
  NotOpen,      // nothing was loaded, or the target is already closed
  Changed,      // the file is no longer the one read, or its block moved or changed
  Busy,         // another program held a lock on the block for the whole wait: nothing written
  Interrupted,  // the wait for the lock was ended (a signal): nothing written
  Failed,       // a system call failed (error); nothing was written unless it was the flush
  WriteFailed,  // the write failed (error) after written of the 21 bytes
};
struct SaveResult {
  SaveStatus status;
  int error;    // errno for Failed and WriteFailed, else 0
  int written;  // colour bytes written before a WriteFailed
};

// How long the save waits for another program's lock on the block, and how
// long it waits between two tries.
inline constexpr int LockWaitLimitMs = 3000;
inline constexpr int LockRetryMs = 100;
// What the save does while another program holds the lock, before each new
// try: waits pauseMs and gives true, or false when the save must give up at
// once, nothing written (a signal came).
using LockWait = bool (*)(int pauseMs);
// The clock the wait is measured on, in milliseconds.
using LockClock = long long (*)();

// Takes a write lock on the marker and the colour bytes without blocking;
// while another program holds it, calls wait before each new try, for at
// most LockWaitLimitMs on clock (no wait at all without one). Under the
// lock, checks that the path still names the open file, that the file
// still holds them all and that they are as read at start-up; only then
// writes the 21 colours at BlockOffset, flushes them to the disk and closes
// the file (closed on failure too).
SaveResult SaveColorBlock(LockWait wait = nullptr, LockClock clock = nullptr);
// Writes the line of a failed save through report (standard output unless
// the caller says): "Unable to save file <path>: <reason>", with "(n of 21
// bytes written)" after a failed write; nothing for Saved and Interrupted.
void WriteSaveFailure(const SaveResult& result, void (*report)(std::string_view line) = screen::WriteStdOut);
// Closes the target without writing (declined save, or a stop).
void CloseTarget();

}  // namespace vrex::setup
