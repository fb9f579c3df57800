// term_probe: what a terminal emulator really shows of the program, from
// screenshots of its window (scripts/check_terminals.sh drives it).
//
//   term_probe frame TARGET [KEYS]
//       Runs the program on TARGET against the in-memory screen, types KEYS
//       (comma-separated: enter, esc, up, down, left, right, home, end or one
//       character each) and prints the frame standing at the next key wait:
//       a line "cursor ROW COL SHAPE", then 25 lines of 80 cells "UUUU:AA"
//       (the Unicode character shown and the attribute, in hex).
//   term_probe grid FRAME IMAGE
//       Where the frame's 80 x 25 cells lie in the screenshot; exits 1 when
//       they are not there (not yet drawn, another screen).
//   term_probe colours FRAME IMAGE
//       Finds the frame's cell grid in the screenshot and measures the
//       background of blank and diamond cells and the foreground of the
//       diamonds (the picker's palette) against the VGA colours, as CIE
//       Delta E 1976 (sRGB to Lab, D65) per PC colour, then their mean and worst.
//   term_probe blink FRAME IMAGE...
//       Screenshots taken in turn: which cells changed between them. The
//       cells with the blink bit that show a glyph must change, and no cell
//       without it may.
//   term_probe answers OUT
//       Asks the terminal it runs on both rounds of the program's questions
//       (XTVERSION and DA1; XTGETTCAP, the direct-colour probe and DA1),
//       the second whatever the first showed, and writes to OUT each answer
//       on a line, escaped, then what they show: "shows direct 0|1
//       colours256 0|1 tmux 0|1 named 0|1 rounds N palette M" (N: rounds
//       that DA1 ended; M: palette entries 0-15 that answered OSC 4, asked
//       as a third round).
//   term_probe palette OUT
//       Asks the terminal for its palette entries 0-15 (OSC 4) and writes
//       to OUT a line for each: "entry N" and the colour as answered, or
//       "none".
//   term_probe render FRAME OUT.ppm CELL_W CELL_H LEFT TOP PALETTE PHASE
//       Draws the frame as a terminal would (PALETTE vga or xterm, the
//       blinking cells in PHASE on or off), a screenshot with a known answer
//       for checking the other commands.
//
// Images are XWD (as xwd writes them, TrueColor 24 or 32 bits per pixel) or
// binary PPM (P6, 8 bits).
#include <algorithm>
#include <bit>
#include <cctype>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "screen/clock.h"
#include "terminal/key_decoder.h"
#include "terminal/answers.h"
#include "terminal/features.h"
#include "terminal/cp437.h"
#include "terminal/look.h"
#include "screen/text_screen.h"
#include "setup/driver.h"
#include "tests/common/vga.h"

using namespace vrex;

namespace probe {

using Rgb = std::uint32_t;  // 0xRRGGBB

// xterm's default colours 0-15, in ANSI order (for rendering a themed terminal).
constexpr std::array<Rgb, 16> XtermAnsiColours = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr char32_t Diamond = U'\u2666';
constexpr int Rows = screen::ScreenRows;
constexpr int Cols = screen::ScreenColumns;

// ---- Frames ----------------------------------------------------------------

struct FrameCell {
  char32_t ch;
  std::uint8_t attr;
};

struct Frame {
  int cursorRow, cursorCol, cursorShape;  // 1-based; shape 0: hidden
  FrameCell cells[Rows][Cols];
};

int Fg(std::uint8_t attr) { return attr & 0x0F; }
int Bg(std::uint8_t attr) { return (attr >> 4) & 0x07; }
bool Blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }
bool BlankGlyph(char32_t ch) { return ch == U' ' || ch == 0 || ch == U'\u00A0'; }
// Whether the cell shows ink: a glyph that is not blank, in a colour of its own.
bool ShowsInk(const FrameCell& c) { return !BlankGlyph(c.ch) && Fg(c.attr) != Bg(c.attr); }

// Reads a frame written by the frame command; false for anything else.
bool ReadFrame(const char* path, Frame* f) {
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) return false;
  bool ok = std::fscanf(in, " cursor %d %d %d", &f->cursorRow, &f->cursorCol, &f->cursorShape) == 3;
  for (int r = 0; ok && r < Rows; ++r)
    for (int c = 0; ok && c < Cols; ++c) {
      unsigned ch = 0, attr = 0;
      ok = std::fscanf(in, " %x:%x", &ch, &attr) == 2;
      f->cells[r][c] = FrameCell{static_cast<char32_t>(ch), static_cast<std::uint8_t>(attr)};
    }
  std::fclose(in);
  return ok;
}

// ---- The program in memory ------------------------------------------------

struct KeyName {
  std::string_view name;
  screen::KeyCode code;
};
constexpr KeyName KeyNames[] = {
    {"enter", screen::KeyEnter}, {"esc", screen::KeyEsc},   {"up", screen::KeyUp},
    {"down", screen::KeyDown},   {"left", screen::KeyLeft}, {"right", screen::KeyRight},
    {"home", screen::KeyHome},   {"end", screen::KeyEnd},
};

std::vector<screen::KeyCode> gKeys;
std::size_t gNextKey = 0;
bool gPrinted = false;

void PrintFrame() {
  const screen::CursorState cur = screen::GetCursorState();
  std::printf("cursor %d %d %d\n", cur.row, cur.col, cur.shape);
  for (int r = 1; r <= Rows; ++r) {
    for (int c = 1; c <= Cols; ++c) {
      const screen::Cell& cell = screen::CellAt(r, c);
      std::printf("%s%04X:%02X", c == 1 ? "" : " ", static_cast<unsigned>(terminal::Cp437ToUnicode(cell.ch)),
                  static_cast<unsigned>(cell.attr));
    }
    std::printf("\n");
  }
}

bool TakeNothing(screen::ShortString*) { return true; }
int ReleaseNothing() { return 0; }
void Quiet(std::string_view) {}
// Each key typed here is a read of its own: none is passed over.
void SkipNothing() {}
// Its sessions decline the save, so nothing waits for a lock.
int NoWait(const screen::Frame&, const screen::CursorState&, int) { return 0; }

// The keys in turn; at the first wait after them the frame is printed, and
// from then on every key is Esc, which leaves the program without saving.
int ScriptedKey(const screen::Frame&, const screen::CursorState&, screen::InputEvent* event) {
  if (gNextKey < gKeys.size()) {
    *event = screen::KeyInput(gKeys[gNextKey++]);
    return 0;
  }
  if (!gPrinted) PrintFrame();
  gPrinted = true;
  *event = screen::KeyInput(screen::KeyEsc);
  return 0;
}

bool ParseKeys(std::string_view list, std::vector<screen::KeyCode>* keys) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    screen::KeyCode code = 0;
    for (const KeyName& k : KeyNames)
      if (word == k.name) code = k.code;
    if (code == 0 && word.size() == 1) code = terminal::KeyFromTerminalChar(static_cast<unsigned char>(word[0]));
    if (code == 0) {
      std::fprintf(stderr, "term_probe: unknown key '%.*s'\n", static_cast<int>(word.size()), word.data());
      return false;
    }
    keys->push_back(code);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return true;
}

int FrameCommand(char* program, char* target, const char* keyList) {
  if (keyList != nullptr && !ParseKeys(keyList, &gKeys)) return 2;
  screen::SetBackend(screen::Backend{TakeNothing, ReleaseNothing, ScriptedKey, NoWait, Quiet, Quiet, SkipNothing});
  char* args[] = {program, target, nullptr};
  setup::RunProgram(std::span<char*>(args, 2));
  if (!gPrinted) {
    std::fprintf(stderr, "term_probe: the program ended before the keys were typed\n");
    return 1;
  }
  return 0;
}

// ---- Images ----------------------------------------------------------------

struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The 8-bit value of the channel under mask in pixel value v.
unsigned Channel(std::uint32_t v, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const std::uint32_t max = mask >> shift;
  return static_cast<unsigned>(((v & mask) >> shift) * 255 / max);
}

bool ParseXwd(const std::vector<unsigned char>& d, Image* img) {
  if (d.size() < 100) return false;
  std::uint32_t h[25];
  for (int i = 0; i < 25; ++i) h[i] = BigEndian32(d.data() + 4 * i);
  const std::uint32_t headerSize = h[0], version = h[1], format = h[2], width = h[4], height = h[5],
                      byteOrder = h[7], bpp = h[11], bytesPerLine = h[12], redMask = h[14],
                      greenMask = h[15], blueMask = h[16], ncolors = h[19];
  if (version != 7 || format != 2 || (bpp != 24 && bpp != 32) || width == 0 || height == 0 ||
      width > 16384 || height > 16384)
    return false;
  const std::size_t start = headerSize + std::size_t{ncolors} * 12;
  if (d.size() < start + std::size_t{bytesPerLine} * height) return false;
  img->width = static_cast<int>(width);
  img->height = static_cast<int>(height);
  img->pixels.resize(std::size_t{width} * height);
  const std::size_t step = bpp / 8;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = d.data() + start + std::size_t{y} * bytesPerLine + x * step;
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < step; ++i)
        v |= std::uint32_t{p[i]} << (8 * (byteOrder == 0 ? i : step - 1 - i));
      img->pixels[std::size_t{y} * width + x] =
          Channel(v, redMask) << 16 | Channel(v, greenMask) << 8 | Channel(v, blueMask);
    }
  return true;
}

bool ParsePpm(const std::vector<unsigned char>& d, Image* img) {
  std::size_t pos = 2;
  int values[3] = {};
  for (int& v : values) {
    while (pos < d.size() && (std::isspace(d[pos]) || d[pos] == '#')) {
      if (d[pos] == '#')
        while (pos < d.size() && d[pos] != '\n') ++pos;
      else
        ++pos;
    }
    while (pos < d.size() && std::isdigit(d[pos])) v = v * 10 + (d[pos++] - '0');
  }
  ++pos;
  const auto [w, h, max] = values;
  if (w <= 0 || h <= 0 || max != 255 || d.size() < pos + std::size_t(w) * h * 3) return false;
  img->width = w;
  img->height = h;
  img->pixels.resize(std::size_t(w) * h);
  for (std::size_t i = 0; i < img->pixels.size(); ++i) {
    const unsigned char* p = d.data() + pos + 3 * i;
    img->pixels[i] = Rgb{p[0]} << 16 | Rgb{p[1]} << 8 | p[2];
  }
  return true;
}

bool ReadImage(const char* path, Image* img) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  std::vector<unsigned char> d;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) d.insert(d.end(), buf, buf + n);
  std::fclose(in);
  if (d.size() > 2 && d[0] == 'P' && d[1] == '6') return ParsePpm(d, img);
  return ParseXwd(d, img);
}

// ---- Colour difference -----------------------------------------------------

// Sum of the channels' absolute differences.
int Distance(Rgb p, Rgb q) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    d += std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(q >> shift & 0xFF));
  return d;
}

// ---- The cell grid in a screenshot ------------------------------------------

struct Grid {
  int left, top, cellWidth, cellHeight;
  double edgesSeen;  // share of the frame's background edges found in the image
};

constexpr int EdgeDistance = 40;  // channel sum: a change of colour, not of shading

// One placement of the cells along an axis: where the first starts, their size.
struct Placement {
  int start, size;
  long score;
};

// Placements of the cells along one axis, the likeliest first: weights[i] is
// how often the frame's background changes between cell i - 1 and cell i,
// changes[p] how many image lines change colour between pixels p - 1 and p;
// a placement scores the changes at its boundaries, weighted. Glyph strokes
// at a fixed place in many cells score too, so the best few of every size
// are kept for the check in both directions.
std::vector<Placement> AxisPlacements(const std::vector<long>& weights, const std::vector<long>& changes) {
  constexpr std::size_t PerSize = 4;
  const int cells = static_cast<int>(weights.size());
  const int extent = static_cast<int>(changes.size());
  std::vector<Placement> kept;
  for (int size = 4; size * cells <= extent; ++size) {
    std::vector<Placement> all;
    for (int start = 0; start + size * cells <= extent; ++start) {
      long score = 0;
      for (int i = 1; i < cells; ++i) score += weights[i] * changes[start + i * size];
      all.push_back(Placement{start, size, score});
    }
    const std::size_t n = std::min(PerSize, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<long>(n), all.end(),
                      [](const Placement& a, const Placement& b) { return a.score > b.score; });
    kept.insert(kept.end(), all.begin(), all.begin() + static_cast<long>(n));
  }
  return kept;
}

// The share of the frame's background edges that are a change of colour in
// the image under grid g: the last pixel of one cell and the first of the
// next differ, in the middle of their shared side.
double EdgesSeen(const Frame& f, const Image& img, const Grid& g) {
  long edges = 0, seen = 0;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      const int x = g.left + c * g.cellWidth, y = g.top + r * g.cellHeight;
      if (c > 0 && Bg(f.cells[r][c].attr) != Bg(f.cells[r][c - 1].attr)) {
        ++edges;
        const int ym = y + g.cellHeight / 2;
        seen += Distance(img.At(x, ym), img.At(x - 1, ym)) > EdgeDistance ? 1 : 0;
      }
      if (r > 0 && Bg(f.cells[r][c].attr) != Bg(f.cells[r - 1][c].attr)) {
        ++edges;
        const int xm = x + g.cellWidth / 2;
        seen += Distance(img.At(xm, y), img.At(xm, y - 1)) > EdgeDistance ? 1 : 0;
      }
    }
  return edges == 0 ? 0 : static_cast<double>(seen) / static_cast<double>(edges);
}

// The grid that shows the most of the frame's edges (ties: the higher
// scores along the axes).
Grid FitGrid(const Frame& f, const Image& img) {
  std::vector<long> colWeights(Cols), rowWeights(Rows);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      if (c > 0 && Bg(f.cells[r][c].attr) != Bg(f.cells[r][c - 1].attr)) ++colWeights[c];
      if (r > 0 && Bg(f.cells[r][c].attr) != Bg(f.cells[r - 1][c].attr)) ++rowWeights[r];
    }
  std::vector<long> xChanges(img.width), yChanges(img.height);
  for (int y = 1; y < img.height; ++y)
    for (int x = 1; x < img.width; ++x) {
      if (Distance(img.At(x, y), img.At(x - 1, y)) > EdgeDistance) ++xChanges[x];
      if (Distance(img.At(x, y), img.At(x, y - 1)) > EdgeDistance) ++yChanges[y];
    }
  Grid best{0, 0, 0, 0, -1};
  long bestScore = -1;
  for (const Placement& h : AxisPlacements(colWeights, xChanges))
    for (const Placement& v : AxisPlacements(rowWeights, yChanges)) {
      const Grid g{h.start, v.start, h.size, v.size, 0};
      const double seen = EdgesSeen(f, img, g);
      const long score = h.score + v.score;
      if (seen > best.edgesSeen + 1e-9 || (seen > best.edgesSeen - 1e-9 && score > bestScore)) {
        best = g;
        best.edgesSeen = seen;
        bestScore = score;
      }
    }
  if (best.edgesSeen < 0) best.edgesSeen = 0;
  return best;
}

// The pixels of cell (r, c), 0-based, less a margin on every side.
std::vector<Rgb> CellPixels(const Image& img, const Grid& g, int r, int c, int margin) {
  std::vector<Rgb> px;
  const int x0 = g.left + c * g.cellWidth, y0 = g.top + r * g.cellHeight;
  for (int y = y0 + margin; y < y0 + g.cellHeight - margin; ++y)
    for (int x = x0 + margin; x < x0 + g.cellWidth - margin; ++x) px.push_back(img.At(x, y));
  return px;
}

// The commonest value; ties go to the smaller value.
Rgb Mode(std::vector<Rgb> v) {
  std::sort(v.begin(), v.end());
  Rgb best = v.empty() ? 0 : v[0];
  std::size_t bestRun = 0;
  for (std::size_t i = 0; i < v.size();) {
    std::size_t j = i;
    while (j < v.size() && v[j] == v[i]) ++j;
    if (j - i > bestRun) {
      bestRun = j - i;
      best = v[i];
    }
    i = j;
  }
  return best;
}

// Per channel, the median of the samples.
Rgb Median(const std::vector<Rgb>& samples) {
  Rgb out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    std::vector<unsigned> ch;
    for (Rgb s : samples) ch.push_back(s >> shift & 0xFF);
    std::nth_element(ch.begin(), ch.begin() + static_cast<long>(ch.size() / 2), ch.end());
    out |= Rgb{ch[ch.size() / 2]} << shift;
  }
  return out;
}

bool UnderCursor(const Frame& f, int r, int c) {
  return f.cursorShape != 0 && f.cursorRow == r + 1 && f.cursorCol == c + 1;
}

void PrintGrid(const Grid& g) {
  std::printf("grid %dx%d cells of %dx%d px from (%d,%d), %.0f%% of the colour edges seen\n", Cols, Rows,
              g.cellWidth, g.cellHeight, g.left, g.top, 100 * g.edgesSeen);
}

constexpr double MinEdgesSeen = 0.9;

bool LoadInputs(const char* framePath, const char* imagePath, Frame* f, Image* img) {
  if (!ReadFrame(framePath, f)) {
    std::fprintf(stderr, "term_probe: %s is not a frame\n", framePath);
    return false;
  }
  if (!ReadImage(imagePath, img) || img->width < Cols * 4 || img->height < Rows * 4) {
    std::fprintf(stderr, "term_probe: %s is not a readable screenshot\n", imagePath);
    return false;
  }
  return true;
}

int GridCommand(const char* framePath, const char* imagePath) {
  Frame f;
  Image img;
  if (!LoadInputs(framePath, imagePath, &f, &img)) return 2;
  const Grid g = FitGrid(f, img);
  PrintGrid(g);
  return g.edgesSeen >= MinEdgesSeen ? 0 : 1;
}

int ColoursCommand(const char* framePath, const char* imagePath) {
  Frame f;
  Image img;
  if (!LoadInputs(framePath, imagePath, &f, &img)) return 2;
  const Grid g = FitGrid(f, img);
  PrintGrid(g);
  if (g.edgesSeen < MinEdgesSeen) {
    std::printf("colours not measured: the cell grid was not found\n");
    return 1;
  }
  std::array<std::vector<Rgb>, 16> bgSamples, fgSamples;
  const int margin = std::max(1, g.cellWidth / 8);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      const FrameCell& cell = f.cells[r][c];
      if (Blinks(cell.attr) || UnderCursor(f, r, c) || !(BlankGlyph(cell.ch) || cell.ch == Diamond)) continue;
      const std::vector<Rgb> px = CellPixels(img, g, r, c, margin);
      const Rgb bg = Mode(px);
      bgSamples[Bg(cell.attr)].push_back(bg);
      if (cell.ch != Diamond || Fg(cell.attr) == Bg(cell.attr)) continue;
      std::vector<Rgb> ink;
      for (Rgb p : px)
        if (Distance(p, bg) > EdgeDistance) ink.push_back(p);
      if (!ink.empty()) fgSamples[Fg(cell.attr)].push_back(Mode(ink));
    }
  double sum = 0, worst = 0;
  int measured = 0;
  std::printf("colour  VGA     background       foreground       Delta E\n");
  for (int i = 0; i < 16; ++i) {
    double e = -1;
    std::string bgText = "-", fgText = "-";
    char buf[64];
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<Rgb>& s = pass == 0 ? bgSamples[i] : fgSamples[i];
      if (s.empty()) continue;
      const Rgb m = Median(s);
      const double d = vga::DeltaE76(m, vga::Rgb(i));
      std::snprintf(buf, sizeof buf, "%06X (%4zu)", static_cast<unsigned>(m), s.size());
      (pass == 0 ? bgText : fgText) = buf;
      e = std::max(e, d);
    }
    std::printf("%6d  %06X  %-15s  %-15s  ", i, static_cast<unsigned>(vga::Rgb(i)), bgText.c_str(),
                fgText.c_str());
    if (e < 0) {
      std::printf("not on the screen\n");
      continue;
    }
    std::printf("%.1f\n", e);
    sum += e;
    worst = std::max(worst, e);
    ++measured;
  }
  if (measured < 16) {
    std::printf("colours measured: %d of 16\n", measured);
    return 1;
  }
  std::printf("delta_e_mean %.1f\n", sum / 16);
  std::printf("delta_e_worst %.1f\n", worst);
  return 0;
}

// A fingerprint of the pixels of a cell but its outermost ones (where a
// neighbour's glyph can reach in).
std::uint64_t CellPrint(const Image& img, const Grid& g, int r, int c) {
  std::uint64_t h = 1469598103934665603ull;
  for (Rgb p : CellPixels(img, g, r, c, 1)) h = (h ^ p) * 1099511628211ull;
  return h;
}

int BlinkCommand(const char* framePath, std::span<char* const> imagePaths) {
  Frame f;
  Image first;
  if (!LoadInputs(framePath, imagePaths[0], &f, &first)) return 2;
  const Grid g = FitGrid(f, first);
  PrintGrid(g);
  if (g.edgesSeen < MinEdgesSeen) {
    std::printf("blink not measured: the cell grid was not found\n");
    return 1;
  }
  std::uint64_t base[Rows][Cols];
  bool changed[Rows][Cols] = {};
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) base[r][c] = CellPrint(first, g, r, c);
  for (std::size_t i = 1; i < imagePaths.size(); ++i) {
    Image img;
    if (!ReadImage(imagePaths[i], &img) || img.width != first.width || img.height != first.height) {
      std::fprintf(stderr, "term_probe: %s is not a screenshot like the first\n", imagePaths[i]);
      return 2;
    }
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) changed[r][c] |= CellPrint(img, g, r, c) != base[r][c];
  }
  int expected = 0, expectedChanged = 0, others = 0;
  std::string where;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      const FrameCell& cell = f.cells[r][c];
      if (Blinks(cell.attr)) {
        if (!ShowsInk(cell)) continue;  // a blank looks the same in both phases
        ++expected;
        expectedChanged += changed[r][c] ? 1 : 0;
      } else if (changed[r][c] && !UnderCursor(f, r, c)) {
        ++others;
        if (others <= 5) where += " (" + std::to_string(r + 1) + "," + std::to_string(c + 1) + ")";
      }
    }
  std::printf("blink_cells %d\n", expected);
  std::printf("blink_cells_changed %d\n", expectedChanged);
  std::printf("other_cells_changed %d%s\n", others, where.c_str());
  const bool all = expected > 0 && expectedChanged == expected && others == 0;
  std::printf("blink %s\n", all ? "yes" : expectedChanged == 0 ? "no" : "partly");
  return 0;
}

// ---- Rendering a known screenshot -------------------------------------------

Rgb ShownColour(int pc, bool foreground, std::string_view palette) {
  if (palette == "vga") return vga::Rgb(pc);
  // The background has no intensity bit on the terminal.
  const int ansi = terminal::PcColours[foreground ? pc : pc & 7].ansi;
  return XtermAnsiColours[ansi];
}

int RenderCommand(const char* framePath, const char* outPath, int cw, int ch, int left, int top,
                  std::string_view palette, std::string_view phase) {
  Frame f;
  if (!ReadFrame(framePath, &f) || cw < 4 || ch < 4 || left < 2 || top < 2 ||
      (palette != "vga" && palette != "xterm") || (phase != "on" && phase != "off")) {
    std::fprintf(stderr, "term_probe: render needs a frame, a cell of 4x4 px or more, a margin of 2, vga|xterm, on|off\n");
    return 2;
  }
  Image img;
  img.width = left + cw * Cols + left;
  img.height = top + ch * Rows + top;
  img.pixels.assign(std::size_t(img.width) * img.height, 0xFFFFFF);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) {
      const FrameCell& cell = f.cells[r][c];
      const bool ink = !(phase == "off" && Blinks(cell.attr)) && !BlankGlyph(cell.ch);
      const Rgb bg = ShownColour(Bg(cell.attr), false, palette);
      const Rgb fg = ShownColour(Fg(cell.attr), true, palette);
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          // A diamond for the diamond, a bar through the middle for any other glyph.
          const int dx = std::abs(2 * x + 1 - cw), dy = std::abs(2 * y + 1 - ch);
          const bool on = cell.ch == Diamond ? dx * ch + dy * cw <= cw * ch / 2 : dy <= ch / 4 && dx <= cw / 2;
          img.pixels[std::size_t(top + r * ch + y) * img.width + left + c * cw + x] = ink && on ? fg : bg;
        }
    }
  FILE* out = std::fopen(outPath, "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", img.width, img.height);
  for (Rgb p : img.pixels) {
    const unsigned char px[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                 static_cast<unsigned char>(p)};
    std::fwrite(px, 1, 3, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

using vrex::screen::MonotonicMs;

// An answer's bytes with the controls written as \e and \xNN.
std::string Escaped(std::string_view bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7F || c == '\\') {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Sends questions and reads the answers until DA1's (true) or 1.5 s have
// passed; each answer goes into facts and, escaped, onto lines.
bool AskRound(std::string_view questions, vrex::terminal::KeyDecoder& decoder,
              vrex::terminal::AnswerFacts& facts, std::string& lines) {
  using namespace vrex::terminal;
  if (write(STDOUT_FILENO, questions.data(), questions.size()) != static_cast<ssize_t>(questions.size())) return false;
  const long long until = MonotonicMs() + 1500;
  for (;;) {
    const long long left = until - MonotonicMs();
    if (left <= 0) return false;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[DecoderBytes];
    const ssize_t n = read(STDIN_FILENO, buffer, DecoderRoom(decoder));
    if (n <= 0) return false;
    FeedDecoder(decoder, buffer, static_cast<std::size_t>(n));
    for (;;) {
      screen::InputEvent event;
      std::string_view answer;
      const Decoded got = NextDecoded(decoder, false, &event, &answer);
      if (got == Decoded::Answer) {
        lines += Escaped(answer) + "\n";
        if (ReadAnswer(facts, answer)) return true;
      } else if (got == Decoded::Event) {
        lines += "a key\n";
      } else {
        break;
      }
    }
  }
}

// Runs ask(decoder) with the terminal in raw mode, its modes put back
// after; false where they cannot be read.
template <typename Ask>
bool AskInRawMode(Ask ask) {
  using namespace vrex::terminal;
  termios old;
  if (tcgetattr(STDIN_FILENO, &old) != 0) return false;
  termios raw = old;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  KeyDecoder decoder;
  ResetDecoder(decoder, false);
  ask(decoder);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &old);
  return true;
}

int AnswersCommand(const char* path) {
  using namespace vrex::terminal;
  AnswerFacts facts{};
  std::string lines;
  // Both rounds, whatever the first shows: what the terminal answers to each.
  int rounds = 0;
  const bool asked = AskInRawMode([&](KeyDecoder& decoder) {
    if (AskRound(FirstQuestions(Asking::Everything), decoder, facts, lines)) ++rounds;
    lines += "-- second round\n";
    if (AskRound(SecondQuestions(), decoder, facts, lines)) ++rounds;
    lines += "-- the palette\n";
    AskRound(PaletteQuestions(), decoder, facts, lines);
  });
  if (!asked) return 1;
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return 1;
  std::fprintf(f, "%sshows direct %d colours256 %d tmux %d named %d rounds %d palette %d\n", lines.c_str(),
               facts.directColour, facts.colours256, NamesTmux(facts), facts.named, rounds,
               std::popcount(facts.palette.answered));
  return std::fclose(f) == 0 ? 0 : 1;
}

int PaletteCommand(const char* path) {
  using namespace vrex::terminal;
  AnswerFacts facts{};
  std::string lines;
  const bool asked = AskInRawMode([&](KeyDecoder& decoder) {
    AskRound(PaletteQuestions(), decoder, facts, lines);
  });
  if (!asked) return 1;
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return 1;
  for (int n = 0; n < PaletteEntries; ++n) {
    const PaletteEntry& e = facts.palette.entries[n];
    const bool answered = (facts.palette.answered >> n & 1) != 0;
    std::fprintf(f, "entry %d %.*s\n", n, answered ? static_cast<int>(e.length) : 4, answered ? e.text : "none");
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: term_probe frame TARGET [KEYS]\n"
               "       term_probe grid FRAME IMAGE\n"
               "       term_probe colours FRAME IMAGE\n"
               "       term_probe blink FRAME IMAGE IMAGE...\n"
               "       term_probe answers OUT\n"
               "       term_probe palette OUT\n"
               "       term_probe render FRAME OUT.ppm CELL_W CELL_H LEFT TOP vga|xterm on|off\n");
  return 2;
}

}  // namespace probe

int main(int argc, char** argv) {
  if (argc < 3) return probe::Usage();
  const std::string_view command = argv[1];
  if (command == "frame" && argc <= 4) return probe::FrameCommand(argv[0], argv[2], argc == 4 ? argv[3] : nullptr);
  if (command == "grid" && argc == 4) return probe::GridCommand(argv[2], argv[3]);
  if (command == "colours" && argc == 4) return probe::ColoursCommand(argv[2], argv[3]);
  if (command == "blink" && argc >= 5)
    return probe::BlinkCommand(argv[2], std::span<char* const>(argv + 3, static_cast<std::size_t>(argc - 3)));
  if (command == "answers" && argc == 3) return probe::AnswersCommand(argv[2]);
  if (command == "palette" && argc == 3) return probe::PaletteCommand(argv[2]);
  if (command == "render" && argc == 10)
    return probe::RenderCommand(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                                std::atoi(argv[7]), argv[8], argv[9]);
  return probe::Usage();
}
