// The preview: a fixed mock-up of the target program's working screen in rows
// 1-10, painted in the colours the colour table holds at the moment of
// painting. The texts are constant tables; each painter works out its few
// attributes (through BlinkIf, every time it runs) and writes its table.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "setup/colour_setup.h"

namespace setup {

std::int32_t ChosenKey = 0;

namespace {

using screen::TextAttribute;

// How a text is fitted to its width before it is written.
enum class Fit : std::uint8_t { AsIs, Pad, Centre };

// One text of a painter: where it goes, how wide it is, and which of the
// painter's attributes it takes (an index into the attributes the painter
// forms when it runs).
struct Piece {
  int row;
  int col;
  std::string_view text;
  Fit fit;
  int width;
  int colour;
};

void WritePieces(std::span<const Piece> pieces, std::span<const TextAttribute> colours) {
  for (const Piece& p : pieces) {
    screen::ShortString s;
    switch (p.fit) {
      case Fit::AsIs: s = screen::Short(p.text); break;
      case Fit::Pad: s = screen::PadRight(p.text, p.width); break;
      case Fit::Centre: s = screen::CenterText(p.text, p.width); break;
    }
    screen::WriteAt(s, p.row, p.col, colours[p.colour]);
  }
}

TextAttribute Colour(bool blink, ColorEntry entry) { return BlinkIf(blink, ColorTable[entry]); }

// ---- Row 1: status, error and request lines; row 10: help line ----------

// Colour 0 is the line's UNSELECT attribute, colour 1 its SELECT one.
constexpr Piece StatusPieces[] = {
    {1, 1, "ADRESS:8000        MODE:ASM        UNDEFINE:", Fit::AsIs, 44, 0},
    {1, 45, "HEX", Fit::AsIs, 3, 1},
    {1, 48, "        MODIFIED        Mem:340k ", Fit::AsIs, 33, 0},
};

constexpr Piece ErrorPieces[] = {
    {1, 1, "Control information modified           ", Fit::AsIs, 39, 0},
    {1, 40, "ABANDON CHANGES", Fit::AsIs, 15, 1},
    {1, 55, "        SAVE CHANGES      ", Fit::AsIs, 26, 0},
};

constexpr Piece RequestPieces[] = {
    {1, 1, "Mark type:           ", Fit::AsIs, 21, 0},
    {1, 22, "DATA BYTE", Fit::AsIs, 9, 1},
    {1, 31, "            DATA WORD           PROGRAM           ", Fit::AsIs, 50, 0},
};

constexpr Piece HelpPieces[] = {
    {10, 1, "It's help string", Fit::Centre, 80, 0},
};

// ---- Rows 2-9: listing -----------------------------------------------------

enum ListingColour : int {
  LcMarkUnselect, LcMarkSelect, LcMarkPlain, LcDef, LcNotst, LcUndef, LcFix, LcCount
};

constexpr Piece ListingPieces[] = {
    {2, 1, "          CALL ", Fit::AsIs, 15, LcMarkUnselect},
    {2, 16, "sub1", Fit::AsIs, 4, LcMarkSelect},
    {2, 20, "", Fit::Pad, 61, LcMarkPlain},
    {3, 1, "sub1:     MOV A,' '", Fit::Pad, 80, LcDef},
    {4, 1, "          RST 10H                  ; Out space", Fit::Pad, 80, LcDef},
    {5, 1, "          LD HX,A", Fit::Pad, 80, LcNotst},
    {6, 1, "8007:30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46     :0123456789ABCDEF",
     Fit::Pad, 80, LcUndef},
    {7, 1, "8017:10 11 12 13 14 15 16 61                             :.......a", Fit::Pad,
     80, LcUndef},
    {8, 1, "tabl:     DB 'table1'", Fit::Pad, 80, LcFix},
    {9, 1, "tabl2:    DB 'table1 continue'", Fit::Pad, 80, LcFix},
};

// ---- Rows 2-9: editor window -------------------------------------------------

constexpr screen::Rect EditorFrameRect{20, 2, 60, 9};
constexpr screen::Rect EditorInterior{21, 3, 59, 8};

constexpr Piece EditorPieces[] = {
    {5, 25, "This is editors window", Fit::AsIs, 22, 0},
};

// ---- Rows 2-9: pick and directory windows -----------------------------------

enum PickColour : int { PcSelection, PcDirectoryEntry, PcCommonUnselect, PcDirectoryUnselect, PcCount };

constexpr screen::Rect PickFrameRect{7, 2, 72, 4};
constexpr screen::Rect DirectoryFrameRect{18, 6, 63, 9};
constexpr std::string_view DirectoryHeader = "C:\\*.dct";

// Row 7, columns 47-48 are deliberately not written: the listing shows there.
constexpr Piece PickPieces[] = {
    {3, 8, "8000:           CALL sub1", Fit::Pad, 64, PcSelection},
    {8, 19, "test.dct     ", Fit::AsIs, 13, PcSelection},
    {8, 32, "notest.dct", Fit::Pad, 31, PcCommonUnselect},
    {7, 19, "..\\           SYS\\          ", Fit::AsIs, 28, PcDirectoryUnselect},
    {7, 49, "EXE\\          ", Fit::AsIs, 14, PcDirectoryEntry},
};

// A text written as it is must be exactly as wide as its place on the screen.
constexpr bool WidthsHold(std::span<const Piece> pieces) {
  for (const Piece& p : pieces) {
    if (p.fit == Fit::AsIs && static_cast<int>(p.text.size()) != p.width) return false;
  }
  return true;
}
static_assert(WidthsHold(StatusPieces) && WidthsHold(ErrorPieces) && WidthsHold(RequestPieces) &&
              WidthsHold(ListingPieces) && WidthsHold(EditorPieces) && WidthsHold(PickPieces));

// ---- Which painter a key calls, and with which flags ------------------------

enum class Painter : std::uint8_t { Status, Error, Request, Help, Listing, Editor, Pick };

// Flag bits, numbered as the painter's parameters.
constexpr unsigned F(int parameter) { return 1u << parameter; }
constexpr unsigned AllOf(int count) { return (1u << count) - 1; }
// PaintPickWindows' last parameter, the directory focus.
constexpr unsigned Focus = F(6);

struct Highlight {
  std::int32_t key;
  Painter painter;
  unsigned flags;
};

constexpr Highlight Highlights[] = {
    {1, Painter::Pick, AllOf(6)},
    {2, Painter::Listing, F(3) | F(4)},
    {3, Painter::Listing, F(0) | F(1) | F(2) | F(5)},
    {4, Painter::Status, AllOf(2)},
    {5, Painter::Error, AllOf(2)},
    {6, Painter::Request, AllOf(2)},
    {7, Painter::Editor, AllOf(2)},
    {8, Painter::Help, F(0)},
    {9, Painter::Pick, F(0) | F(1)},
    {10, Painter::Pick, F(2) | F(3) | Focus},
    {11, Painter::Pick, F(4)},
    {12, Painter::Pick, F(5)},
    {13, Painter::Pick, F(0)},
    {14, Painter::Pick, F(1)},
    {15, Painter::Pick, F(2) | Focus},
    {16, Painter::Pick, F(3) | Focus},
    {17, Painter::Listing, F(4)},
    {18, Painter::Listing, F(3)},
    {19, Painter::Listing, F(0)},
    {20, Painter::Listing, F(1)},
    {21, Painter::Listing, F(2)},
    {22, Painter::Status, F(1)},
    {23, Painter::Status, F(0)},
    {24, Painter::Error, F(1)},
    {25, Painter::Error, F(0)},
    {26, Painter::Request, F(1)},
    {27, Painter::Request, F(0)},
    {28, Painter::Editor, F(0)},
    {29, Painter::Editor, F(1)},
    {50, Painter::Listing, F(5)},
};

// The region a leaf repaints while it is edited: the same painter and
// directory focus as its highlight, without blink.
constexpr Highlight Repaints[] = {
    {8, Painter::Help, 0},      {11, Painter::Pick, 0},     {12, Painter::Pick, 0},
    {13, Painter::Pick, 0},     {14, Painter::Pick, 0},     {15, Painter::Pick, Focus},
    {16, Painter::Pick, Focus}, {17, Painter::Listing, 0},  {18, Painter::Listing, 0},
    {19, Painter::Listing, 0},  {20, Painter::Listing, 0},  {21, Painter::Listing, 0},
    {50, Painter::Listing, 0},  {22, Painter::Status, 0},   {23, Painter::Status, 0},
    {24, Painter::Error, 0},    {25, Painter::Error, 0},    {26, Painter::Request, 0},
    {27, Painter::Request, 0},  {28, Painter::Editor, 0},   {29, Painter::Editor, 0},
};

// Element keys are dispatched on their low 16 bits.
const Highlight* Find(std::span<const Highlight> table, std::int32_t key) {
  const std::int32_t low = key & 0xFFFF;
  for (const Highlight& h : table) {
    if (h.key == low) return &h;
  }
  return nullptr;
}

void Call(const Highlight* h) {
  if (h == nullptr) return;
  auto on = [h](int parameter) { return (h->flags & F(parameter)) != 0; };
  switch (h->painter) {
    case Painter::Status: PaintStatusLine(on(0), on(1)); break;
    case Painter::Error: PaintErrorLine(on(0), on(1)); break;
    case Painter::Request: PaintRequestLine(on(0), on(1)); break;
    case Painter::Help: PaintHelpLine(on(0)); break;
    case Painter::Listing: PaintListing(on(0), on(1), on(2), on(3), on(4), on(5)); break;
    case Painter::Editor: PaintEditorWindow(on(0), on(1)); break;
    case Painter::Pick: PaintPickWindows(on(0), on(1), on(2), on(3), on(4), on(5), on(6)); break;
  }
}

}  // namespace

void PaintStatusLine(bool blinkStatusUnselect, bool blinkStatusSelect) {
  const TextAttribute colours[] = {Colour(blinkStatusUnselect, StatusUnselect),
                                   Colour(blinkStatusSelect, StatusSelect)};
  WritePieces(StatusPieces, colours);
}

void PaintErrorLine(bool blinkErrorUnselect, bool blinkErrorSelect) {
  const TextAttribute colours[] = {Colour(blinkErrorUnselect, ErrorUnselect),
                                   Colour(blinkErrorSelect, ErrorSelect)};
  WritePieces(ErrorPieces, colours);
}

void PaintRequestLine(bool blinkRequestUnselect, bool blinkRequestSelect) {
  const TextAttribute colours[] = {Colour(blinkRequestUnselect, RequestUnselect),
                                   Colour(blinkRequestSelect, RequestSelect)};
  WritePieces(RequestPieces, colours);
}

void PaintHelpLine(bool blinkHelp) {
  const TextAttribute colours[] = {Colour(blinkHelp, Help)};
  WritePieces(HelpPieces, colours);
}

void PaintListing(bool blinkBodyDef, bool blinkBodyUndef, bool blinkBodyFix,
                  bool blinkMarkUnselect, bool blinkMarkSelect, bool blinkBodyNotst) {
  std::array<TextAttribute, LcCount> colours{};
  colours[LcMarkUnselect] = Colour(blinkMarkUnselect, MarkUnselect);
  colours[LcMarkSelect] = Colour(blinkMarkSelect, MarkSelect);
  // The rest of the marked line never takes the highlight's blink.
  colours[LcMarkPlain] = ColorTable[MarkUnselect];
  colours[LcDef] = Colour(blinkBodyDef, BodyDef);
  colours[LcNotst] = Colour(blinkBodyNotst, BodyNotst);
  colours[LcUndef] = Colour(blinkBodyUndef, BodyUndef);
  colours[LcFix] = Colour(blinkBodyFix, BodyFix);
  WritePieces(ListingPieces, colours);
}

void PaintEditorWindow(bool blinkEditorBody, bool blinkEditorFrame) {
  const TextAttribute body = Colour(blinkEditorBody, EditorBody);
  const screen::Rect& f = EditorFrameRect;
  screen::DrawBox(f.left, f.top, f.right, f.bottom, Colour(blinkEditorFrame, EditorFrame), 0, "");

  // The interior is blanked through the current window. The caller's window,
  // attribute and cursor are all put back: the picker paints this while its
  // own pop-up is the current window and its cursor marks the palette.
  const TextAttribute callerAttribute = screen::GetCurrentAttribute();
  const screen::CursorState callerCursor = screen::GetCursorState();
  const screen::Rect& in = EditorInterior;
  screen::SaveWindowBounds();
  screen::SetWindow(in.left, in.top, in.right, in.bottom);
  screen::SetCurrentAttribute(body);
  screen::ClearWindow();
  screen::RestoreWindowBounds();
  screen::SetCurrentAttribute(callerAttribute);
  screen::SetCursorState(callerCursor);

  const TextAttribute colours[] = {body};
  WritePieces(EditorPieces, colours);
}

void PaintPickWindows(bool blinkPickCommonSelect, bool blinkPickCommonUnselect,
                      bool blinkPickDirectorySelect, bool blinkPickDirectoryUnselect,
                      bool blinkPickFrame, bool blinkPickHeader, bool directoryFocus) {
  std::array<TextAttribute, PcCount> colours{};
  colours[PcSelection] = directoryFocus ? Colour(blinkPickCommonUnselect, PickCommonUnselect)
                                        : Colour(blinkPickCommonSelect, PickCommonSelect);
  colours[PcDirectoryEntry] = directoryFocus
                                  ? Colour(blinkPickDirectorySelect, PickDirectorySelect)
                                  : Colour(blinkPickDirectoryUnselect, PickDirectoryUnselect);
  colours[PcCommonUnselect] = Colour(blinkPickCommonUnselect, PickCommonUnselect);
  colours[PcDirectoryUnselect] = Colour(blinkPickDirectoryUnselect, PickDirectoryUnselect);
  const TextAttribute frame = Colour(blinkPickFrame, PickFrame);

  const screen::Rect& p = PickFrameRect;
  screen::DrawBox(p.left, p.top, p.right, p.bottom, frame, 0, "");
  WritePieces(std::span(PickPieces).first(1), colours);
  const screen::Rect& d = DirectoryFrameRect;
  screen::DrawBox(d.left, d.top, d.right, d.bottom, frame, Colour(blinkPickHeader, PickHeader),
                  DirectoryHeader);
  WritePieces(std::span(PickPieces).subspan(1), colours);
}

void PaintBase() {
  PaintListing(false, false, false, false, false, false);
  PaintStatusLine(false, false);
  PaintHelpLine(false);
}

void PreviewElement(std::int32_t key) {
  PaintBase();
  Call(Find(Highlights, key));
}

void RepaintCurrent() { Call(Find(Repaints, ChosenKey)); }

}  // namespace setup
