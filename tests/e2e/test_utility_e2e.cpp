// The whole utility on a real terminal: the preview's blink and the picker's
// 128 colours as the terminal receives them, and complete sessions typed with
// the byte sequences terminals send, down to the bytes of the saved target.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/vga.h"
#include "tests/e2e/vterm_harness.h"

namespace {

using e2e::ProgramPath;
using e2e::QuestionShown;
using e2e::SampleBlockOffset;

// The sample target's colours.
inline constexpr std::array<std::uint8_t, 21> SampleColours = {
    0x30, 0x3F, 0x3E, 0x1F, 0x31, 0x1E, 0x70, 0x17, 0x1F, 0x1E, 0x2F,
    0x30, 0x4F, 0x70, 0x5F, 0x1E, 0x0F, 0x70, 0x71, 0x30, 0x1B};

// How the terminal is asked to show PC colours: the VGA values themselves
// where it announces direct colour, the nearest of xterm's 256 colours where
// it has those, sixteen colours of its own where it has them, eight plus
// bold for the bright ones otherwise.
enum class Palette { Direct, Cube256, Sixteen, EightAndBold };

struct TerminalType {
  const char* name;
  const char* term;
  const char* colorterm;  // COLORTERM, or nullptr for none
  Palette palette;
};

inline constexpr TerminalType Xterm256{"Colours256", "xterm-256color", nullptr, Palette::Cube256};
inline constexpr TerminalType XtermTruecolor{"DirectByEnvironment", "xterm-256color", "truecolor", Palette::Direct};
inline constexpr TerminalType XtermDirect{"DirectByTerminfo", "xterm-direct", nullptr, Palette::Direct};
inline constexpr TerminalType Xterm16{"SixteenColours", "xterm-16color", nullptr, Palette::Sixteen};
inline constexpr TerminalType Xterm8{"EightColoursAndBold", "xterm", nullptr, Palette::EightAndBold};

// The terminal's colour number of PC colour 0-7: the PC counts blue, green,
// cyan, red, magenta, brown, grey; ANSI red, green, yellow, blue, magenta,
// cyan, white.
inline constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Describe(const e2e::TermCell& c) {
  char rgb[32];
  std::snprintf(rgb, sizeof rgb, " (%06X on %06X)", c.fgRgb, c.bgRgb);
  return "fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) + rgb + (c.bold ? " bold" : "") +
         (c.blink ? " blink" : "") + (c.reverse ? " reverse" : "");
}

// Whether the terminal shows PC colour pc as asked: index, ANSI number or RGB.
bool ShowsColour(int index, std::uint32_t rgb, int pc, Palette palette, bool foreground) {
  switch (palette) {
    case Palette::Direct:
      return index == e2e::RgbColour && rgb == vga::Rgb(pc);
    case Palette::Cube256:
      return index >= 16 && index <= 255 && e2e::PcColourShown(rgb) == pc;
    case Palette::Sixteen:
      return index == AnsiOfPc[pc & 7] + (pc & 8);
    case Palette::EightAndBold:
      return index == AnsiOfPc[foreground ? pc & 7 : pc];
  }
  return false;
}

// Checks a cell's colours and attributes against a PC attribute without its
// blink bit. The terminal's own blink attribute is never used.
void ExpectLook(const e2e::Session& s, int row, int col, std::uint8_t attr, Palette palette) {
  const int f = attr & 0x0F;
  const int b = (attr >> 4) & 0x07;
  const e2e::TermCell got = e2e::CellAt(s, row, col);
  const bool bold = palette == Palette::EightAndBold && (f & 8) != 0;
  const bool same = ShowsColour(got.fg, got.fgRgb, f, palette, true) &&
                    ShowsColour(got.bg, got.bgRgb, b, palette, false) && got.bold == bold && !got.blink &&
                    !got.reverse;
  EXPECT_TRUE(same) << "row " << row << " column " << col << ": attribute 0x" << std::hex
                    << static_cast<int>(attr) << std::dec << ", the terminal has " << Describe(got);
}

class UtilityE2e : public e2e::TargetDirTest {
 protected:
  void SetUp() override {
    e2e::TargetDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(sample_.substr(SampleBlockOffset, SampleColours.size()),
              std::string(SampleColours.begin(), SampleColours.end()));
  }

  // Starts the program on the target and waits for the first screen: the
  // preview with the PICK group blinking and the root bar.
  bool StartOnTarget(e2e::Session& s, const TerminalType& type = Xterm256, int rows = 25) {
    e2e::LaunchOptions options;
    options.rows = rows;
    options.env = e2e::StandardEnvironment();
    options.env[0] = std::string("TERM=") + type.term;
    if (type.colorterm != nullptr) options.env.push_back(std::string("COLORTERM=") + type.colorterm);
    // libvterm keeps a direct colour and reads it back by DECRQSS: were it
    // to name itself, the program would rightly leave the palette declared,
    // which these tests check. This terminal answers nothing.
    options.terminalAnswers = false;
    return TargetDirTest::StartOnTarget(s, options);
  }

};

using e2e::Press;

// --- The first screen: the PICK group blinks, nothing else does ---

struct Region {
  int row;
  int firstCol;
  int lastCol;
  std::uint8_t attr;  // as painted, blink bit included
};

// The pick windows over the listing, as the first screen shows them with the
// sample colours; bit 7 marks what blinks.
const Region FirstScreenRegions[] = {
    {1, 1, 44, 0x30},   {1, 45, 47, 0x1E},  {1, 48, 80, 0x30},    // status line
    {2, 1, 6, 0x70},    {2, 7, 72, 0xBF},   {2, 73, 80, 0x70},    // marked line around the frame
    {3, 1, 6, 0x1F},    {3, 7, 7, 0xBF},    {3, 8, 71, 0x9F},     // the selected pick entry
    {3, 72, 72, 0xBF},  {3, 73, 80, 0x1F},  {4, 7, 72, 0xBF},
    {5, 1, 80, 0x1B},                                             // the listing between the windows
    {6, 18, 36, 0xBF},  {6, 37, 44, 0xBE},  {6, 45, 63, 0xBF},    // frame and header
    {7, 18, 18, 0xBF},  {7, 19, 46, 0xB1},  {7, 47, 48, 0x17},    // directories; the gap keeps the listing
    {7, 49, 62, 0xB1},  {7, 63, 63, 0xBF},
    {8, 18, 18, 0xBF},  {8, 19, 31, 0x9F},  {8, 32, 62, 0xB0},  {8, 63, 63, 0xBF},
    {9, 18, 63, 0xBF},
    {10, 1, 80, 0x30},                                            // help line
};

// The attribute painted at a cell of the first screen's regions; 0 elsewhere.
std::uint8_t FirstScreenAttribute(int row, int col) {
  for (const Region& r : FirstScreenRegions)
    if (r.row == row && col >= r.firstCol && col <= r.lastCol) return r.attr;
  return 0;
}

// The selected pick entry, which blinks, in its off phase: its text is gone.
bool InOffPhase(const e2e::Session& t) { return e2e::RowText(t, 3).find("8000:") == std::string::npos; }

// The program blinks by itself: the cells with bit 7 show in full, then
// blank in their background colour, then in full again; no other cell
// changes, and the terminal's blink attribute is never asked for.
TEST_F(UtilityE2e, FirstScreenBlinksThePickGroupOnTheTerminal) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  ASSERT_FALSE(InOffPhase(s)) << "the first screen comes up in the off phase:\n" << e2e::ScreenDump(s);
  for (const Region& r : FirstScreenRegions) {
    for (int col = r.firstCol; col <= r.lastCol; ++col) ExpectLook(s, r.row, col, r.attr & 0x7F, Palette::Cube256);
  }
  EXPECT_EQ(e2e::RowText(s, 10), std::string(32, ' ') + "It's help string");
  std::vector<e2e::TermCell> on;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) on.push_back(e2e::CellAt(s, row, col));

  ASSERT_TRUE(e2e::WaitFor(s, InOffPhase, 2000)) << "the PICK group does not blink:\n" << e2e::ScreenDump(s);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const std::uint8_t attr = FirstScreenAttribute(row, col);
      const e2e::TermCell now = e2e::CellAt(s, row, col);
      const e2e::TermCell& was = on[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
      if ((attr & 0x80) != 0) {
        EXPECT_EQ(now.ch, U' ') << "row " << row << " column " << col;
        EXPECT_TRUE(ShowsColour(now.bg, now.bgRgb, (attr >> 4) & 7, Palette::Cube256, false))
            << "row " << row << " column " << col << ": " << Describe(now);
      } else {
        EXPECT_TRUE(now.ch == was.ch && now.fg == was.fg && now.bg == was.bg && now.bold == was.bold)
            << "row " << row << " column " << col << " changed: " << Describe(was) << " to " << Describe(now);
      }
      EXPECT_FALSE(now.blink) << "row " << row << " column " << col;
    }
  }
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return !InOffPhase(t); }, 2000))
      << "the PICK group stays blank:\n" << e2e::ScreenDump(s);
  for (const Region& r : FirstScreenRegions) {
    for (int col = r.firstCol; col <= r.lastCol; ++col) ExpectLook(s, r.row, col, r.attr & 0x7F, Palette::Cube256);
  }
}

struct HelpKey {
  const char* name;
  std::string_view bytes;
};
// ? opens it too, where F1 is the terminal's own key (Emacs' term, byobu).
const HelpKey HelpKeys[] = {{"F1", e2e::KeyF1}, {"QuestionMark", "?"}};

class HelpKeyTest : public UtilityE2e, public testing::WithParamInterface<HelpKey> {};

// F1 or ? through the terminal: the help window stands over the screen, and
// a key that would act on the menu (q chooses REQUEST) only closes it,
// leaving the menu and everything under the help as it was.
TEST_P(HelpKeyTest, ShowsTheHelpAndTheNextKeyOnlyClosesIt) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  // Rows 11-25 do not blink: the help row, the space the help covers and the bars.
  std::vector<e2e::TermCell> below;
  for (int row = 11; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) below.push_back(e2e::CellAt(s, row, col));

  ASSERT_TRUE(e2e::Send(s, GetParam().bytes));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) {
    return e2e::ScreenContains(t, "Any key or click closes this help.");
  })) << GetParam().name << " shows no help:\n" << e2e::ScreenDump(s);
  e2e::Settle(s);
  EXPECT_NE(e2e::RowText(s, 2).find("\u2550 Help \u2550"), std::string::npos) << e2e::ScreenDump(s);
  // Columns 1-4 show the listing beside the window.
  EXPECT_EQ(e2e::RowText(s, 3).substr(4), "\u2551 Highlighted   PICK" + std::string(51, ' ') + "\u2551") << e2e::ScreenDump(s);
  EXPECT_TRUE(e2e::ScreenContains(s, "Up ^E ^W      on a group, open its bar")) << e2e::ScreenDump(s);
  EXPECT_TRUE(e2e::ScreenContains(s, "F1 ?          this help")) << e2e::ScreenDump(s);
  EXPECT_TRUE(e2e::ScreenContains(s, "Where a terminal holds a lone Esc back, Esc Esc asks.")) << e2e::ScreenDump(s);

  Press(s, "q");
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) {
    return !e2e::ScreenContains(t, "Any key or click closes this help.");
  })) << "q does not close the help:\n" << e2e::ScreenDump(s);
  e2e::Settle(s);
  for (int row = 11; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      EXPECT_TRUE(e2e::CellAt(s, row, col) == below[static_cast<std::size_t>((row - 11) * 80 + col - 1)])
          << "row " << row << " column " << col << " is not as before the help:\n" << e2e::ScreenDump(s);
    }
  }
  EXPECT_TRUE(e2e::FirstScreenShown(s)) << e2e::ScreenDump(s);

  Press(s, e2e::KeyEsc);
  ASSERT_TRUE(e2e::WaitFor(s, QuestionShown)) << "Esc on the root bar after the help:\n" << e2e::ScreenDump(s);
  AnswerQuestion(s, "n", 0);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

INSTANTIATE_TEST_SUITE_P(HelpKeys, HelpKeyTest, testing::ValuesIn(HelpKeys),
                         [](const auto& p) { return std::string(p.param.name); });

// --- The picker's 128 cells in their own colours ---

class PickerColoursTest : public UtilityE2e, public testing::WithParamInterface<TerminalType> {};

TEST_P(PickerColoursTest, EveryCellInItsOwnColour) {
  const TerminalType& type = GetParam();
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, type));
  // PICK > COMMON > SELECT: entry 3, white on blue.
  for (std::string_view key : {std::string_view("\r"), std::string_view("c"), std::string_view("s")}) Press(s, key);
  constexpr int CursorCol = 62 + 15;
  constexpr int CursorRow = 15 + 1;
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::CellAt(t, CursorRow, CursorCol).ch == U'\u25D8'; }))
      << "no picker with its cursor on white on blue:\n" << e2e::ScreenDump(s);
  e2e::Settle(s);

  for (int b = 0; b < 8; ++b) {
    for (int f = 0; f < 16; ++f) {
      const int row = 15 + b;
      const int col = 62 + f;
      const char32_t want = f == 15 && b == 1 ? U'\u25D8' : U'\u2666';
      EXPECT_EQ(e2e::CellAt(s, row, col).ch, want) << "row " << row << " column " << col;
      ExpectLook(s, row, col, static_cast<std::uint8_t>(f + 16 * b), type.palette);
    }
  }
  // The value display on the top frame line.
  const std::u32string display = {e2e::CellAt(s, 14, 68).ch, e2e::CellAt(s, 14, 69).ch, e2e::CellAt(s, 14, 70).ch,
                                  e2e::CellAt(s, 14, 71).ch};
  EXPECT_TRUE(display == U" 1F ") << e2e::ScreenDump(s);

  // Out through Esc in the picker, both bars and the root bar; no save.
  for (int i = 0; i < 4; ++i) Press(s, "\x1b");
  AnswerQuestion(s, "n", 0);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PickerColoursTest,
                         testing::Values(XtermTruecolor, XtermDirect, Xterm256, Xterm16, Xterm8),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Whole sessions typed as terminals send the keys ---

// Keys as they arrive from a terminal.
namespace keys {
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Enter = "\r";
// Cursor keys in normal mode and in application mode (keypad transmit on).
inline constexpr std::string_view Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D";
inline constexpr std::string_view AppUp = "\x1bOA", AppDown = "\x1bOB", AppRight = "\x1bOC", AppLeft = "\x1bOD";
// Home and End: tmux and screen, xterm in normal and in application mode.
inline constexpr std::string_view TmuxHome = "\x1b[1~", TmuxEnd = "\x1b[4~";
inline constexpr std::string_view XtermHome = "\x1b[H", XtermEnd = "\x1b[F";
inline constexpr std::string_view AppHome = "\x1bOH", AppEnd = "\x1bOF";
// WordStar-style control keys.
inline constexpr std::string_view CtrlD = "\x04", CtrlE = "\x05", CtrlQ = "\x11", CtrlS = "\x13", CtrlX = "\x18";
}  // namespace keys

struct SessionCase {
  const char* name;
  // From the first screen through the picker back to the question.
  std::vector<std::string_view> keys;
  std::string_view answer;
  int entry;               // the colour entry the keys edit
  std::uint8_t newColour;  // its colour when the picker closes
  int rows = 25;           // the terminal's height
  // Before the last Esc the terminal shrinks below 80 x 24: there Esc
  // leaves from wherever the menu is, and the question stands alone.
  bool shrinkToLeave = false;
};

// The walks end, after Enter in the picker, with one Esc per open bar and
// one for the root bar: an Esc too many would answer the question.
const SessionCase SessionCases[] = {
    // MARK > UNSELECT, black on grey: up a row, right a column.
    {"NormalModeArrows",
     {keys::Right, keys::Down, keys::Right, keys::Enter, keys::Up, keys::Right, keys::Enter, keys::Esc, keys::Esc},
     "y", 6, 0x61},
    // Left from PICK wraps to HELP, then EDITOR > FRAME, blue on grey.
    {"ApplicationModeArrows",
     {keys::AppLeft, keys::AppLeft, keys::AppDown, keys::AppRight, keys::Enter, keys::AppUp, keys::AppLeft,
      keys::Enter, keys::Esc, keys::Esc},
     "y", 18, 0x60},
    // ^D ^D ^S end on MARK, ^E opens its bar, ^D ^S come back to SELECT.
    {"CtrlDSAndE",
     {keys::CtrlD, keys::CtrlD, keys::CtrlS, keys::CtrlE, keys::CtrlD, keys::CtrlS, keys::Enter, keys::Down,
      keys::Enter, keys::Esc, keys::Esc},
     "y", 10, 0x3F},
    // ^X opens BODY; DEF, UNDEF, FIX and back to UNDEF.
    {"CtrlX",
     {keys::CtrlD, keys::CtrlD, keys::CtrlX, keys::CtrlD, keys::CtrlD, keys::CtrlS, keys::Enter, keys::Down,
      keys::Enter, keys::Esc, keys::Esc},
     "y", 7, 0x27},
    // ^Q C goes to BODY's last entry, NOTST.
    {"CtrlQC",
     {keys::CtrlD, keys::CtrlD, keys::CtrlX, keys::CtrlQ, "c", keys::Enter, keys::Left, keys::Enter, keys::Esc,
      keys::Esc},
     "y", 20, 0x1A},
    // ^Q R goes back from FIX to BODY's first entry, DEF.
    {"CtrlQR",
     {keys::CtrlD, keys::CtrlD, keys::CtrlX, keys::CtrlD, keys::CtrlD, keys::CtrlQ, "R", keys::Enter, keys::Up,
      keys::Enter, keys::Esc, keys::Esc},
     "y", 8, 0x0F},
    // End on the root bar (HELP), Left to EDITOR, End and Home in its bar:
    // without End the walk never reaches EDITOR, without Home it edits FRAME.
    {"HomeEndAsTmuxSends",
     {keys::TmuxEnd, keys::Left, keys::Down, keys::TmuxEnd, keys::TmuxHome, keys::Enter, keys::Right, keys::Enter,
      keys::Esc, keys::Esc},
     "y", 17, 0x71},
    {"HomeEndAsXtermSends",
     {keys::XtermEnd, keys::Left, keys::Down, keys::XtermEnd, keys::XtermHome, keys::Enter, keys::Right,
      keys::Enter, keys::Esc, keys::Esc},
     "y", 17, 0x71},
    {"HomeEndInApplicationMode",
     {keys::AppEnd, keys::Left, keys::Down, keys::AppEnd, keys::AppHome, keys::Enter, keys::Right, keys::Enter,
      keys::Esc, keys::Esc},
     "y", 17, 0x71},
    // P, D, U: PICK > DIRECTORY > UNSELECT, blue on cyan.
    {"HotLetters", {"p", "d", "u", keys::Right, keys::Enter, keys::Esc, keys::Esc, keys::Esc}, "y", 4, 0x32},
    // Q is REQUEST's hot letter, its third.
    {"HotLetterQ", {"q", "U", keys::Left, keys::Enter, keys::Esc, keys::Esc}, "Y", 14, 0x5E},
    // A changed colour that is not saved.
    {"DeclineKeepsTheFile",
     {keys::Right, keys::Down, keys::Right, keys::Enter, keys::Up, keys::Right, keys::Enter, keys::Esc, keys::Esc},
     "n", 6, 0x61},
    // 80 x 24: the same walks, the root bar's lower frame line left out.
    {"At80x24",
     {keys::Right, keys::Down, keys::Right, keys::Enter, keys::Up, keys::Right, keys::Enter, keys::Esc, keys::Esc},
     "y", 6, 0x61, 24},
    {"HotLettersAt80x24", {"p", "d", "u", keys::Right, keys::Enter, keys::Esc, keys::Esc, keys::Esc}, "y", 4, 0x32, 24},
    // Too small with a sub-bar open: one Esc leaves, Y saves.
    {"EscLeavesWhereTooSmall",
     {keys::Right, keys::Down, keys::Right, keys::Enter, keys::Up, keys::Right, keys::Enter},
     "y", 6, 0x61, 25, true},
    {"EscLeavesWhereTooSmallAndNoKeeps",
     {keys::Right, keys::Down, keys::Right, keys::Enter, keys::Up, keys::Right, keys::Enter},
     "n", 6, 0x61, 25, true},
    // Too small inside the picker (opened again on the edited colour, one
    // row up): Esc puts the starting colour back, as there, and leaves; Y
    // saves the rest of the session.
    {"EscLeavesThePickerWhereTooSmall",
     {"p", "d", "u", keys::Right, keys::Enter, keys::Enter, keys::Up},
     "y", 4, 0x32, 25, true},
};

class SessionTest : public UtilityE2e, public testing::WithParamInterface<SessionCase> {};

TEST_P(SessionTest, SavesExactlyTheEditedByte) {
  const SessionCase& c = GetParam();
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, Xterm256, c.rows));
  for (std::string_view key : c.keys) {
    ASSERT_FALSE(s.exited) << "ended before all keys were typed";
    Press(s, key);
  }
  if (c.shrinkToLeave) {
    ASSERT_TRUE(e2e::Resize(s, 20, 70));
    ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "Terminal too small"); }))
        << e2e::ScreenDump(s);
    Press(s, keys::Esc);
    ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::RowText(t, 1) == "Save setup?"; }))
        << "the question does not stand alone:\n" << e2e::ScreenDump(s);
    for (int row = 2; row <= 20; ++row) EXPECT_EQ(e2e::RowText(s, row), "") << e2e::ScreenDump(s);
  } else {
    ASSERT_TRUE(QuestionShown(s)) << "no question after the keys:\n" << e2e::ScreenDump(s);
  }

  // Application-mode keys are what a terminal sends once the program has
  // switched its cursor keys to that mode.
  bool applicationKeys = false;
  for (std::string_view key : c.keys) applicationKeys = applicationKeys || key.starts_with("\x1bO");
  if (applicationKeys) {
    EXPECT_NE(s.output.find("\x1b[?1h"), std::string::npos) << "cursor keys never set to application mode";
  }
  ASSERT_TRUE(e2e::Send(s, c.answer));
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running after the answer";
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");

  std::string expected = sample_;
  if (c.answer == "y" || c.answer == "Y") expected[SampleBlockOffset + c.entry] = static_cast<char>(c.newColour);
  const std::string after = e2e::ReadFile(target_);
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(after[i])), static_cast<int>(static_cast<std::uint8_t>(expected[i])))
        << "byte " << i << " (block offset " << static_cast<long>(i) - static_cast<long>(SampleBlockOffset) << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionTest, testing::ValuesIn(SessionCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
