// The colour setup: the target's colour block, the colour table and element
// keys, the preview, the element menu, the colour picker, the main loop and
// the program driver.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "menu/menu.h"
#include "screen/popup_windows.h"
#include "screen/text_screen.h"

namespace vrex::setup {

using screen::TextAttribute;

// ---- Colour table and element keys -------------------------------------

inline constexpr int ColorCount = 21;

// The target's 21 colours, entry i being byte i of its colour block.
extern std::array<TextAttribute, ColorCount> ColorTable;

// Entry names, in file order.
enum ColorEntry : int {
  PickCommonUnselect = 0, PickFrame = 1, PickHeader = 2, PickCommonSelect = 3,
  PickDirectoryUnselect = 4, PickDirectorySelect = 5, MarkUnselect = 6, BodyUndef = 7,
  BodyDef = 8, BodyFix = 9, MarkSelect = 10, StatusUnselect = 11, ErrorUnselect = 12,
  ErrorSelect = 13, RequestUnselect = 14, StatusSelect = 15, RequestSelect = 16,
  EditorBody = 17, EditorFrame = 18, Help = 19, BodyNotst = 20,
};

// The entry's name as a theme writes it ("PickCommonSelect"); empty outside 0-20.
std::string_view EntryName(int entry);

// One element of the menu: its leaf key and the labels that lead to it
// (PICK, COMMON, SELECT), depth of them.
struct MenuElement {
  std::int32_t leafKey;
  int depth;
  std::array<std::string_view, 3> path;
};
// The 21 elements in the order the menu shows them: the root bar left to
// right, each group's bar where the group stands.
std::span<const MenuElement> ElementsInMenuOrder();

// The attribute with bit 7 set when flag is true; never clears bit 7.
TextAttribute BlinkIf(bool flag, TextAttribute attribute);
// The colour entry a leaf key names, or -1 for a group key or any other value
// (only the key's low 16 bits count).
int EntryOfLeafKey(std::int32_t key);
// The leaf key that names entry 0-20.
std::int32_t LeafKeyOfEntry(int entry);
// The colour entries a key stands for (a group's entries, a leaf's one), empty
// for a key no element has.
std::span<const int> EntriesOfKey(std::int32_t key);
// Whether a key is a group key (1-7, 9, 10).
bool IsGroupKey(std::int32_t key);

// The preview painter that shows an element.
enum class Painter : std::uint8_t {
  None, StatusLine, ErrorLine, RequestLine, HelpLine, Listing, EditorWindow, PickWindows
};
// The painter that shows every entry a key stands for; None for a key no
// element has.
Painter PainterOfKey(std::int32_t key);
// Whether the key's elements are shown with the directory window focused
// (10, 15 and 16).
bool HasDirectoryFocus(std::int32_t key);

// ---- Target colour block -----------------------------------------------

// The open target file (a descriptor, -1 when closed), the file offset of its
// first colour byte, and its path as given: the program's argument itself
// (which lives as long as the program), or "vrex.exe".
extern int TargetFile;
extern std::int64_t BlockOffset;
extern const char* TargetPath;

// The line of a run stopped for want of memory.
inline constexpr std::string_view InsufficientMemoryText = "Insufficient memory";

// Takes the path from args (args[0] the program; the first argument, or
// "vrex.exe"), opens the target, finds its block and fills ColorTable. On
// failure writes "Unable to open file <path>: <reason>" (the path's
// non-printable bytes escaped), "Illegal file format" or "Insufficient
// memory" through report (standard output unless the caller says) and gives false.
// With ReadOnly the target is opened for reading only (it cannot be saved).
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

// Takes a write lock on the marker and the colour bytes without blocking;
// while another program holds it, calls wait before each new try, for at
// most LockWaitLimitMs (no wait at all without one). Under the lock, checks
// that the path still names the open file, that the file still holds them
// all and that they are as read at start-up; only then writes the 21
// colours at BlockOffset, flushes them to the disk and closes the file
// (closed on failure too).
SaveResult SaveColorBlock(LockWait wait = nullptr);
// Writes the line of a failed save through report (standard output unless
// the caller says): "Unable to save file <path>: <reason>", with "(n of 21
// bytes written)" after a failed write; nothing for Saved and Interrupted.
void WriteSaveFailure(const SaveResult& result, void (*report)(std::string_view line) = screen::WriteStdOut);
// Closes the target without writing (declined save, or a stop).
void CloseTarget();

// ---- Preview ------------------------------------------------------------

// The ItemKey of the element being edited.
extern std::int32_t ChosenKey;

// Rows 1-10 in their normal state: listing, status line, help line, no blink.
void PaintBase();
// The menu's highlight hook: normal state, then the key's elements blinking.
void PreviewElement(std::int32_t key);
// Repaints the region of ChosenKey's element without blink.
void RepaintCurrent();

// ---- Colour picker -------------------------------------------------------

// Edits entry on the palette pop-up at (col, row). False when the pop-up
// could not be made (no memory): the entry is then unchanged.
bool PickColor(int col, int row, TextAttribute& entry);

// ---- Element menu, main loop, driver ---------------------------------------

extern screen::PopupWindow* MainWindow;
extern menu::MenuTree* ElementMenu;

// Builds the element menu into menu through the construction calls.
void BuildElementMenu(menu::MenuTree*& tree);

// How the main loop ended.
enum class LoopEnd { Leave, OutOfMemory };
// Builds the element menu.
void PrepareMainLoop();
// Walks the menu and the pickers until the user leaves.
LoopEnd RunMainLoop();

// Exit codes beyond the normal 0.
inline constexpr int ExitSaveFailed = 1;
inline constexpr int ExitNoTerminal = 2;

// Makes the process safe to run in before anything else is opened: a closed
// standard input, output or error gets /dev/null (so that no file the program
// opens later takes its number), and SIGXFSZ is ignored (so that a write past
// the file size limit fails with EFBIG and is reported). False when /dev/null
// cannot be opened.
bool PrepareProcess();

// The whole program on the screen service as it stands (the caller installs
// the backend); gives the exit code.
// The arguments are put in another order as they are read (the targets
// first), as GNU getopt does.
int RunProgram(std::span<char*> args);

}  // namespace vrex::setup
