// Pop-up windows on a stack; each saves what it covers and puts it back.

#include "screen/popup_windows.h"

#include "screen/memory.h"

namespace vrex::screen {

struct PopupWindow {
  Rect outer;
  Rect inner;
  bool framed;
  bool clearOnShow;
  bool keepContents;
  bool shown;
  bool hasContents;       // keepContents: contents holds the cells last shown
  TextAttribute windowAttr;
  TextAttribute frameAttr;
  TextAttribute headerAttr;
  ShortString header;
  BoxChars boxChars;
  std::uint8_t cursorShape;  // at creation
  Cell* under;               // the cells beneath while shown
  Cell* contents;            // its own cells while hidden (keepContents only)
  Rect savedWindow;          // found by ShowPopup
  TextAttribute savedAttribute;
  CursorState savedCursor;
  PopupWindow* below;        // the next window down the stack
};

namespace {

PopupWindow* top = nullptr;
int depth = 0;

void Release(PopupWindow*& w) {
  ReleaseAndClear(w->under, RectBytes(w->outer));
  ReleaseAndClear(w->contents, RectBytes(w->outer));
  ReleaseAndClear(w, sizeof(PopupWindow));
}

// Takes w off the stack wherever it stands, without touching the screen.
void Unlink(PopupWindow* w) {
  for (PopupWindow** link = &top; *link != nullptr; link = &(*link)->below) {
    if (*link == w) {
      *link = w->below;
      w->below = nullptr;
      w->shown = false;
      --depth;
      return;
    }
  }
}

}  // namespace

bool CreatePopup(PopupWindow*& w, int left, int top_, int right, int bottom, bool framed,
                 bool clearOnShow, bool keepContents, TextAttribute windowAttr,
                 TextAttribute frameAttr, TextAttribute headerAttr, std::string_view header) {
  w = nullptr;
  // A window lies wholly on the screen: its callers write into it by its own
  // coordinates, and every cell they write must be one it saved.
  Rect outer{left, top_, right, bottom};
  if (left < 1 || top_ < 1 || right > ScreenColumns || bottom > ScreenRows || right < left ||
      bottom < top_) {
    return false;
  }
  PopupWindow* made = nullptr;
  if (!TryAllocate(sizeof(PopupWindow), made)) return false;
  if (!TryAllocate(RectBytes(outer), made->under) ||
      (keepContents && !TryAllocate(RectBytes(outer), made->contents))) {
    Release(made);
    return false;
  }
  made->outer = outer;
  made->framed = framed && outer.right - outer.left + 1 >= 3 && outer.bottom - outer.top + 1 >= 3;
  made->inner = made->framed
                    ? Rect{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1}
                    : outer;
  made->clearOnShow = clearOnShow;
  made->keepContents = keepContents;
  made->windowAttr = MapAttribute(windowAttr);
  made->frameAttr = made->framed ? MapAttribute(frameAttr) : made->windowAttr;
  made->headerAttr = MapAttribute(headerAttr);
  made->header = Short(header);
  made->boxChars = GetBoxChars();
  made->cursorShape = GetCursorState().shape;
  w = made;
  return true;
}

bool ShowPopup(PopupWindow* w) {
  if (w == nullptr || w->shown) return false;
  w->savedWindow = GetWindow();
  w->savedAttribute = GetCurrentAttribute();
  w->savedCursor = GetCursorState();
  HideCursor();
  SaveRect(w->outer, false, w->under);
  SetCurrentAttribute(w->windowAttr);
  PutWindow(w->inner);
  if (w->keepContents && w->hasContents) {
    RestoreRect(w->outer, false, w->contents);
  } else {
    if (w->framed) {
      BoxChars callers = GetBoxChars();
      PutBoxChars(w->boxChars);
      DrawBox(w->outer.left, w->outer.top, w->outer.right, w->outer.bottom, w->frameAttr,
              w->headerAttr, w->header);
      PutBoxChars(callers);
    }
    if (w->clearOnShow) ClearWindow();
  }
  SetCursorState(CursorState{w->inner.left, w->inner.top, w->cursorShape});
  w->shown = true;
  w->below = top;
  top = w;
  ++depth;
  return true;
}

PopupWindow* HideTopPopup() {
  PopupWindow* w = top;
  if (w == nullptr) return nullptr;
  if (w->keepContents) {
    SaveRect(w->outer, false, w->contents);
    w->hasContents = true;
  }
  RestoreRect(w->outer, false, w->under);
  PutWindow(w->savedWindow);
  SetCurrentAttribute(w->savedAttribute);
  SetCursorState(w->savedCursor);
  Unlink(w);
  return w;
}

void FreePopup(PopupWindow* w) {
  if (w == nullptr) return;
  // A window still on the stack is taken off it first, so the stack never
  // points at freed memory.
  if (w->shown) Unlink(w);
  Release(w);
}

void DisposePopup(PopupWindow*& w) {
  if (w == nullptr) return;
  if (w->shown && w == top) HideTopPopup();
  FreePopup(w);
  w = nullptr;
}

Rect PopupInner(const PopupWindow* w) { return w->inner; }
int PopupDepth() { return depth; }

void ResetPopups() {
  while (top != nullptr) {
    PopupWindow* w = top;
    Unlink(w);
    Release(w);
  }
}

}  // namespace vrex::screen
