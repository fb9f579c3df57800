// The preview: a fixed mock-up of the target program's working screen in rows
// 1-10, painted in the colours the colour table holds at the moment of
// painting. The texts are constant tables; each painter works out its few
// attributes (through BlinkIf, every time it runs) and writes its table. Which
// painter shows a key and which entries blink come from the element keys.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "setup/preview.h"

#include "screen/text_screen.h"
#include "setup/colour_table.h"

namespace vrex::setup {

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

// A set of colour entries, bit e standing for entry e: the entries that blink.
using EntrySet = std::uint32_t;
static_assert(ColorCount <= 32);

constexpr EntrySet Bit(int entry) { return EntrySet{1} << entry; }

// The set of the given entries.
EntrySet SetOf(std::span<const int> entries) {
  EntrySet set = 0;
  for (int e : entries) set |= Bit(e);
  return set;
}

TextAttribute Colour(EntrySet blinking, ColorEntry entry) {
  return BlinkIf((blinking & Bit(entry)) != 0, ColorTable[entry]);
}

// ---- Row 1: status, error and request lines; row 10: help line ----------

// Each row-1 line is its UNSELECT colour (colour 0) around one piece in its
// SELECT colour (colour 1).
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

// A row-1 line: the painter that shows it, its pieces and the entries of its
// two colours.
struct RowOneLine {
  Painter painter;
  std::span<const Piece> pieces;
  ColorEntry unselect;
  ColorEntry select;
};

constexpr RowOneLine RowOneLines[] = {
    {Painter::StatusLine, StatusPieces, StatusUnselect, StatusSelect},
    {Painter::ErrorLine, ErrorPieces, ErrorUnselect, ErrorSelect},
    {Painter::RequestLine, RequestPieces, RequestUnselect, RequestSelect},
};

// Every row-1 line covers the row: its pieces follow each other from column 1 to 80.
constexpr bool RowOneLinesFillTheRow() {
  for (const RowOneLine& line : RowOneLines) {
    int col = 1;
    for (const Piece& p : line.pieces) {
      if (p.row != 1 || p.col != col) return false;
      col += p.width;
    }
    if (col != screen::ScreenColumns + 1) return false;
  }
  return true;
}
static_assert(RowOneLinesFillTheRow());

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

// ---- The painters, over sets of blinking entries ------------------------------

void PaintRowOneLine(Painter painter, EntrySet blinking) {
  for (const RowOneLine& line : RowOneLines) {
    if (line.painter != painter) continue;
    const TextAttribute colours[] = {Colour(blinking, line.unselect),
                                     Colour(blinking, line.select)};
    WritePieces(line.pieces, colours);
  }
}

void PaintHelp(EntrySet blinking) {
  const TextAttribute colours[] = {Colour(blinking, Help)};
  WritePieces(HelpPieces, colours);
}

void PaintListingRows(EntrySet blinking) {
  std::array<TextAttribute, LcCount> colours{};
  colours[LcMarkUnselect] = Colour(blinking, MarkUnselect);
  colours[LcMarkSelect] = Colour(blinking, MarkSelect);
  // The rest of the marked line never takes the highlight's blink.
  colours[LcMarkPlain] = ColorTable[MarkUnselect];
  colours[LcDef] = Colour(blinking, BodyDef);
  colours[LcNotst] = Colour(blinking, BodyNotst);
  colours[LcUndef] = Colour(blinking, BodyUndef);
  colours[LcFix] = Colour(blinking, BodyFix);
  WritePieces(ListingPieces, colours);
}

void PaintEditor(EntrySet blinking) {
  const TextAttribute body = Colour(blinking, EditorBody);
  const screen::Rect& f = EditorFrameRect;
  screen::DrawBox(f.left, f.top, f.right, f.bottom, Colour(blinking, EditorFrame), 0, "");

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

// With the directory focused, the pick list's selection shows as unselected
// and the directory's entry as selected.
void PaintPick(EntrySet blinking, bool directoryFocus) {
  std::array<TextAttribute, PcCount> colours{};
  colours[PcSelection] = Colour(blinking, directoryFocus ? PickCommonUnselect : PickCommonSelect);
  colours[PcDirectoryEntry] =
      Colour(blinking, directoryFocus ? PickDirectorySelect : PickDirectoryUnselect);
  colours[PcCommonUnselect] = Colour(blinking, PickCommonUnselect);
  colours[PcDirectoryUnselect] = Colour(blinking, PickDirectoryUnselect);
  const TextAttribute frame = Colour(blinking, PickFrame);

  const screen::Rect& p = PickFrameRect;
  screen::DrawBox(p.left, p.top, p.right, p.bottom, frame, 0, "");
  WritePieces(std::span(PickPieces).first(1), colours);
  const screen::Rect& d = DirectoryFrameRect;
  screen::DrawBox(d.left, d.top, d.right, d.bottom, frame, Colour(blinking, PickHeader),
                  DirectoryHeader);
  WritePieces(std::span(PickPieces).subspan(1), colours);
}

void Paint(Painter painter, EntrySet blinking, bool directoryFocus) {
  switch (painter) {
    case Painter::None: break;
    case Painter::StatusLine:
    case Painter::ErrorLine:
    case Painter::RequestLine: PaintRowOneLine(painter, blinking); break;
    case Painter::HelpLine: PaintHelp(blinking); break;
    case Painter::Listing: PaintListingRows(blinking); break;
    case Painter::EditorWindow: PaintEditor(blinking); break;
    case Painter::PickWindows: PaintPick(blinking, directoryFocus); break;
  }
}

}  // namespace

void PaintBase() {
  PaintListingRows(0);
  PaintRowOneLine(Painter::StatusLine, 0);
  PaintHelp(0);
}

// The key's entries blink in the painter that shows them all.
void PreviewElement(std::int32_t key) {
  PaintBase();
  Paint(PainterOfKey(key), SetOf(EntriesOfKey(key)), HasDirectoryFocus(key));
}

// Only a leaf is edited, so only a leaf's region is repainted.
void RepaintCurrent() {
  if (EntryOfLeafKey(ChosenKey) < 0) return;
  Paint(PainterOfKey(ChosenKey), 0, HasDirectoryFocus(ChosenKey));
}

}  // namespace vrex::setup
