// A stack of pop-up windows, each saving the cells beneath it when shown and
// putting them back when hidden.
#pragma once

#include <string_view>

#include "screen/text_screen.h"

namespace vrex::screen {

// Opaque to callers; they hold a reference (a pointer) to one.
struct PopupWindow;

// Makes W and its buffers, drawing nothing; false (nothing allocated) when
// memory is short or the window does not lie wholly on the screen. Framed is
// dropped when the window is under 3 cells wide or high.
bool CreatePopup(PopupWindow*& w, int left, int top, int right, int bottom, bool framed,
                 bool clearOnShow, bool keepContents, TextAttribute windowAttr,
                 TextAttribute frameAttr, TextAttribute headerAttr, std::string_view header);
// Shows W on top of the stack (saving what it covers); false, drawing nothing,
// for an empty reference, a window already shown, or no memory for the stack.
bool ShowPopup(PopupWindow* w);
// Hides the top window, putting back the screen, window, attribute and cursor;
// gives it (still allocated), or nullptr when the stack is empty.
PopupWindow* HideTopPopup();
// Releases a window that is not shown.
void FreePopup(PopupWindow* w);
// Hides W if shown (it must be the top one), frees it and empties the reference.
void DisposePopup(PopupWindow*& w);
// The inner rectangle of W (its outer one less the frame).
Rect PopupInner(const PopupWindow* w);
// How many windows are shown.
int PopupDepth();
// Frees every window still on the stack without restoring (start of a test case).
void ResetPopups();

}  // namespace vrex::screen
