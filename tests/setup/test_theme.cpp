// Themes: every bad line with its message, the good forms of a line, whole
// texts (limits, line ends, the names in messages), the export read back for
// random tables, and the menu order and paths the export writes, checked
// against the element menu as it is built.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "menu/menu.h"
#include "tests/common/scripted_backend.h"
#include "setup/colour_table.h"
#include "setup/element_menu.h"
#include "setup/theme.h"

using namespace vrex;

namespace {

using setup::ColorCount;
using setup::TextAttribute;
using setup::ThemeEdits;

// What WriteTheme writes, read back from the descriptor it wrote to.
std::string Written(std::span<const TextAttribute, ColorCount> colours, std::span<const std::string_view> comments,
                    std::uint32_t entries = setup::AllElements) {
  // The theme goes to an anonymous file in memory, so WriteTheme gets a real descriptor and no
  // file has to be named or removed afterwards.
  const int fd = memfd_create("theme", MFD_CLOEXEC);
  // A failure here comes back as ordinary text. It is no theme, so the caller's comparison fails
  // and shows the reason.
  if (fd < 0) return "memfd_create failed";
  setup::LineOutput out{fd, 0};
  setup::WriteTheme(out, colours, comments, entries);
  std::string text;
  char chunk[4096];
  ssize_t n;
  // After the writes the descriptor's own offset stands at the end, so pread is given its position
  // from 0. Adding n copes with short reads; 0 at the end of the file, or -1 on an error, ends the
  // loop.
  for (off_t at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) text.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  // The error field is looked at only after the whole write, so a theme cut short by a failed
  // write is not taken for the text.
  return out.error == 0 ? text : "write error";
}

class Theme : public ::testing::Test {
 protected:
  // The backend is set before InitScreen, so the screen each test starts on is the scripted one,
  // whose captured error text the tests read.
  void SetUp() override {
    screen::SetBackend(screen::ScriptedBackend());
    screen::InitScreen();
  }
};

// One line of a theme and the exact message it must give. ReadThemeLine's message has no source
// name or line number; the whole-text cases below show ReadTheme's prefix, as in "my.theme:3: ".
struct BadLine {
  const char* line;
  const char* message;
};

// The message depends on how far the line was understood. In "red blinking on blue" the colour is
// complete at "blinking", so "on blue" is trailing. "#FFFFF" has five digits, neither three nor
// six, so it begins a comment and leaves no colour. A background stops at 7 because bit 7 of the
// attribute is the blink bit: yellow is 14 and does not fit.
const BadLine BadLines[] = {
    {"Foo = red on blue", "unknown element 'Foo'"},
    {"PickFrame = purple on blue", "unknown colour 'purple'; did you mean 'magenta'?"},
    {"PickFrame = red on purple", "unknown colour 'purple'; did you mean 'magenta'?"},
    {"PickFrame = light purple on blue", "unknown colour 'light purple'; did you mean 'lightmagenta'?"},
    {"PickFrame = 1g", "unknown colour '1g'"},
    {"PickFrame = 1E3", "unknown colour '1E3'"},
    {"PickFrame = red on yellow", "background 'yellow' is above 7: only black to lightgray"},
    {"PickFrame = white on darkgray blinking", "background 'darkgray' is above 7: only black to lightgray"},
    {"PickFrame red on blue", "no '=' between a name and a colour"},
    {"= red on blue", "no element name before '='"},
    {"PickFrame =", "no colour after '='"},
    {"PickFrame = # nothing", "no colour after '='"},
    {"PickFrame = red blue", "'on' expected, not 'blue'"},
    {"PickFrame = red on", "no background after 'on'"},
    {"PickFrame = red on blue x", "trailing words after the colour: 'x'"},
    {"PickFrame = red on blue blinking now", "trailing words after the colour: 'now'"},
    {"PickFrame = red on blue blink on", "trailing words after the colour: 'on'"},
    {"PickFrame = red blinking on blue", "trailing words after the colour: 'on blue'"},
    {"PickFrame = 1E blinking", "trailing words after the colour: 'blinking'"},
    {"PickFrame = 1E = 2E", "trailing words after the colour: '= 2E'"},
    {"PickFrame = red on blue \xff", "not UTF-8 text"},
    {"PickFrame = red on blue # caf\xc3", "not UTF-8 text"},
    {"PickFrame = red on blue \xc0\xa0", "not UTF-8 text"},  // an overlong blank
    {"PickFrame\x01 = red on blue", "not UTF-8 text"},
    {"Pick\x1b[2JFrame = red on blue", "not UTF-8 text"},
    // The nearest name where one is near; none where nothing is.
    {"PickFrme = red on blue", "unknown element 'PickFrme'; did you mean 'PickFrame'?"},
    {"Pick Frame = red on blue", "unknown element 'Pick Frame'; did you mean 'PickFrame'?"},
    {"PickFrame = ligthblue on blue", "unknown colour 'ligthblue'; did you mean 'lightblue'?"},
    {"PickFrame = light bleu on blue", "unknown colour 'light bleu'; did you mean 'lightblue'?"},
    {"PickFrame = red on gren", "unknown colour 'gren'; did you mean 'green'?"},
    {"PickFrame = navy on blue", "unknown colour 'navy'"},
    {"PickFrame = light on blue", "unknown colour 'light'"},
    {"PickFrame = dark blue on black", "unknown colour 'dark blue'"},
    {"PickFrame = 0x1E3", "unknown colour '0x1E3'"},
    {"PickFrame = 0x1", "unknown colour '0x1'"},
    // RGB: only the 16 VGA values, the nearest named otherwise.
    {"PickFrame = #0000AB on black", "colour '#0000AB' is no VGA colour; the nearest is 'blue' (#0000AA)"},
    {"PickFrame = #FFF on #FFFF55", "background '#FFFF55' is above 7: only black to lightgray"},
    {"PickFrame = #FFFFF on black", "no colour after '=' ('#' begins a comment but in #RRGGBB or #RGB)"},
    {"PickFrame = red on light gray blinking no", "trailing words after the colour: 'no'"},
    // A '#' with three or six hex digits after the '=' is a colour, not a comment.
    {"PickFrame = 1E #abc", "trailing words after the colour: '#abc'"},
    {"PickFrame = #fed on black", "colour '#fed' is no VGA colour; the nearest is 'white' (#FFFFFF)"},
};

TEST_F(Theme, EveryBadLineHasItsMessageAndSetsNothing) {
  for (const BadLine& c : BadLines) {
    SCOPED_TRACE(c.line);
    // Fresh edits for each case, all zero, so nothing an earlier line set can show up in this one.
    ThemeEdits edits{};
    screen::ShortString error;
    EXPECT_FALSE(setup::ReadThemeLine(c.line, 1, edits, &error));
    EXPECT_EQ(std::string_view(error), c.message);
    // A zero in edits.line means the element was not named. The line was read as number 1, so a
    // case such as "red on blue x", good up to its last word, would show here if it had been
    // recorded before the fault was found.
    EXPECT_EQ(edits.line, (std::array<int, ColorCount>{}));
  }
}

struct GoodLine {
  const char* line;
  int entry;  // -1: the line names nothing
  // The attribute byte: foreground in bits 0-3, background in bits 4-6, blink in bit 7. It is not
  // compared where entry is -1.
  TextAttribute colour;
};

// An example of the sum: white on red blinking is 15 + (4 << 4) + 0x80 = 0xCF. Names ignore case,
// and "light grey" is 7 while "dark grey" and "bright black" are 8. After a complete colour a '#'
// begins a comment unless three or six hex digits follow it, and a '#' that opens the line always
// does.
const GoodLine GoodLines[] = {
    {"PickFrame = yellow on blue", setup::PickFrame, 0x1E},
    {"pickframe=YELLOW ON BLUE", setup::PickFrame, 0x1E},
    {"  \tBodyNotst\t =  lightcyan   on  blue  ", setup::BodyNotst, 0x1B},
    {"Help = white on red blinking", setup::Help, 0xCF},
    {"Help = black on lightgray # comment = here", setup::Help, 0x70},
    {"Help = 9e", setup::Help, 0x9E},
    {"Help = 00", setup::Help, 0x00},
    {"Help = Ff", setup::Help, 0xFF},
    {"StatusSelect = lightmagenta on brown", setup::StatusSelect, 0x6D},
    {"", -1, 0},
    {"   \t ", -1, 0},
    {"# PickFrame = nonsense", -1, 0},
    {"  # caf\xc3\xa9 \xe2\x80\xba", -1, 0},
    // The words users know for a colour.
    {"Help = light blue on black", setup::Help, 0x09},
    {"Help = Light-Blue on Black", setup::Help, 0x09},
    {"Help = bright blue on black", setup::Help, 0x09},
    {"Help = brightblue on black", setup::Help, 0x09},
    {"Help = bright-white on blue", setup::Help, 0x1F},
    {"Help = bright black on black", setup::Help, 0x08},
    {"Help = bright yellow on red", setup::Help, 0x4E},
    {"Help = grey on black", setup::Help, 0x07},
    {"Help = Gray on black", setup::Help, 0x07},
    {"Help = light grey on black", setup::Help, 0x07},
    {"Help = dark grey on light gray", setup::Help, 0x78},
    {"Help = DARK GRAY on grey blinking", setup::Help, 0xF8},
    {"Help = #FFFFFF on #0000AA", setup::Help, 0x1F},
    {"Help = #fff on #00a", setup::Help, 0x1F},
    {"Help = #A50 on #aaaaaa", setup::Help, 0x76},
    {"Help = #555 on black # #FFFFFF", setup::Help, 0x08},
    {"Help = 0x1E", setup::Help, 0x1E},
    {"Help = 0X9e", setup::Help, 0x9E},
    {"Help = 1E #comment", setup::Help, 0x1E},
    {"Help = 1E #", setup::Help, 0x1E},
    {"Help=#00A on black", setup::Help, 0x01},
    {"Help=#0000AA on #AAA", setup::Help, 0x71},
    {"Help = red on blue blink", setup::Help, 0x94},
    {"Help = red on blue BLINK", setup::Help, 0x94},
    {"#ABC = nonsense", -1, 0},
};

TEST_F(Theme, GoodLinesSetTheirElementOnly) {
  for (const GoodLine& c : GoodLines) {
    SCOPED_TRACE(c.line);
    ThemeEdits edits{};
    screen::ShortString error;
    // Blank lines and comments must succeed too, though they set nothing. Line number 7 rather
    // than 1 shows that the number itself is stored, not just a flag.
    ASSERT_TRUE(setup::ReadThemeLine(c.line, 7, edits, &error)) << std::string_view(error);
    for (int e = 0; e < ColorCount; ++e) {
      // Every entry is checked, so a line that set a second element as well would fail. For entry
      // -1 no index matches and all must stay 0.
      EXPECT_EQ(edits.line[static_cast<std::size_t>(e)], e == c.entry ? 7 : 0) << "entry " << e;
    }
    // Without this test, -1 would turn into a huge index.
    if (c.entry >= 0) {
      EXPECT_EQ(int(edits.colour[static_cast<std::size_t>(c.entry)]), int(c.colour));
    }
  }
}

// A foreground alone changes the foreground only; "blinking" after it sets
// the blink bit; a whole colour or a byte replaces all of it.
TEST_F(Theme, AForegroundAloneKeepsTheElementsBackground) {
  // Worked through: yellow is 0x0E, so over 0xC7 it gives 0xC0 + 0x0E = 0xCE, keeping the red
  // background and the blink bit. Over 0x17, "yellow blinking" gives 0x10 + 0x0E + 0x80 = 0x9E.
  // "yellow on blue" over 0xC7 gives 0x1E: a full colour without "blinking" clears the blink bit.
  const struct {
    const char* line;
    TextAttribute before, after;
  } cases[] = {
      {"Help = yellow", 0x17, 0x1E},
      {"Help = yellow", 0xC7, 0xCE},
      {"Help = light blue", 0x70, 0x79},
      {"Help = #FF5", 0x47, 0x4E},
      {"Help = yellow blinking", 0x17, 0x9E},
      {"Help = yellow blink", 0x17, 0x9E},
      {"Help = yellow on blue", 0xC7, 0x1E},
      {"Help = 1E", 0xC7, 0x1E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ThemeEdits edits{};
    screen::ShortString error;
    ASSERT_TRUE(setup::ReadThemeLine(c.line, 1, edits, &error)) << std::string_view(error);
    std::array<TextAttribute, ColorCount> table{};
    // The filler makes a change to an element the line does not name visible; PickFrame is the
    // sample checked below.
    table.fill(0x5A);
    table[setup::Help] = c.before;
    // ReadThemeLine never sees the table, so the old background can only be kept here, where the
    // edits meet the current colours.
    setup::ApplyTheme(edits, table);
    EXPECT_EQ(int(table[setup::Help]), int(c.after));
    EXPECT_EQ(int(table[setup::PickFrame]), 0x5A);
  }
}

TEST_F(Theme, EveryAttributeInWordsReadsBackAsItself) {
  // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
  for (int a = 0; a < 256; ++a) {
    // ColourInWords has to give words the parser accepts for all 256 values, blinking ones
    // included: 0xCF, for one, is "white on red blinking".
    const std::string line = "Help = " + std::string(std::string_view(setup::ColourInWords(static_cast<TextAttribute>(a))));
    ThemeEdits edits{};
    screen::ShortString error;
    ASSERT_TRUE(setup::ReadThemeLine(line, 1, edits, &error)) << line << ": " << std::string_view(error);
    EXPECT_EQ(int(edits.colour[setup::Help]), a) << line;
  }
}

struct TextCase {
  const char* name;
  // A std::string and not a C string, since one case holds a NUL byte inside its text.
  std::string text;
  std::string errors;  // what standard error gets
  // What ReadTheme must return: the number of errors it reported, which can be lower than the
  // number of bad lines, as a run of binary lines counts once.
  int bad;
};

std::vector<TextCase> TextCases() {
  // ThemeLimit line ends, so the text is full to the last byte and has 65536 lines.
  std::string big(setup::ThemeLimit, '\n');
  std::string justFits = big;
  // Sixteen bytes replace sixteen, so the size stays exactly ThemeLimit: a text of that size is
  // still read, and one byte more is refused.
  justFits.replace(0, 16, "Help = 1E      \n");
  return {
      {"NamedTwice", "Help = 1E\n\nhelp = 2E\n", "my.theme:3: element 'Help' is named twice (first on line 1)\n", 1},
      {"EveryBadLine", "x\nHelp = 1E\nHelp = nope\ny = 1\n",
       "my.theme:1: no '=' between a name and a colour\nmy.theme:3: unknown colour 'nope'\n"
       "my.theme:4: unknown element 'y'\n",
       3},
      {"CrLfAndAByteOrderMark", "\xEF\xBB\xBFHelp = 1E\r\nPickFrame = 2E\r\n", "", 0},
      {"NoLastLineEnd", "Help = 1E", "", 0},
      {"ByteOrderMarkOnlyFirst", "Help = 1E\n\xEF\xBB\xBFPickFrame = 2E\n",
       "my.theme:2: unknown element '\xEF\xBB\xBFPickFrame'; did you mean 'PickFrame'?\n", 1},
      {"ANulByte", std::string("Help = 1E\0\n", 11), "my.theme:1: not UTF-8 text\n", 1},
      {"BinaryIsOneError", "Help = 1E\nx\n\x7f\x45\x4c\x46\x02\n\x01\x02\n\xff\n", "my.theme:2: no '=' between a name and a colour\nmy.theme:3: not UTF-8 text\n", 2},
      {"JustUnderTheLimit", justFits, "", 0},
      {"OverTheLimit", big + "\n", "my.theme:65537: the theme is larger than 64 KiB\n", 1},
      {"OverTheLimitInALine", std::string(setup::ThemeLimit + 1, '#'),
       "my.theme:1: the theme is larger than 64 KiB\n", 1},
  };
}

TEST_F(Theme, WholeTextsReportEachBadLineByNumber) {
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.name);
    // Starts the captured error text afresh, since each case is compared with all of it.
    screen::InitScreen();
    ThemeEdits edits{};
    EXPECT_EQ(setup::ReadTheme(c.text, "my.theme", edits), c.bad);
    EXPECT_EQ(screen::CapturedErrors(), c.errors);
  }
}

TEST_F(Theme, TheSourceIsEscapedInMessages) {
  ThemeEdits edits{};
  EXPECT_EQ(setup::ReadTheme("nope\n", "a\nb\x1b.theme", edits), 1);
  // The line end in the source name is written as a backslash and an n, and the escape character
  // as \e, so the message stays on one line and sends no control sequence to the terminal.
  EXPECT_EQ(screen::CapturedErrors(), "a\\nb\\e.theme:1: no '=' between a name and a colour\n");
}

// The property: whatever the 21 bytes, writing them as a theme and reading
// that back over other bytes gives them again, every element named once.
TEST_F(Theme, ExportReadBackGivesTheSameBytesForRandomTables) {
  // A fixed seed gives the same tables on every run, so a failing round can be repeated.
  std::mt19937 random(20261220);
  // The distribution is over int, as the standard does not define it for character types; the
  // values are narrowed when stored.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 400; ++round) {
    std::array<TextAttribute, ColorCount> colours{};
    std::array<TextAttribute, ColorCount> other{};
    for (int e = 0; e < ColorCount; ++e) {
      colours[static_cast<std::size_t>(e)] = static_cast<TextAttribute>(byte(random));
      // XOR with a non-zero value makes every byte differ from the one exported, so an element
      // that the theme left out could not match by chance.
      other[static_cast<std::size_t>(e)] = static_cast<TextAttribute>(colours[static_cast<std::size_t>(e)] ^ 0x5A);
    }
    screen::InitScreen();
    const std::string_view comments[] = {"a comment", "another"};
    const std::string theme = Written(colours, comments);
    ThemeEdits edits{};
    // Stops at the first bad round and prints both the errors and the theme that caused them.
    ASSERT_EQ(setup::ReadTheme(theme, "round", edits), 0) << screen::CapturedErrors() << theme;
    for (int e = 0; e < ColorCount; ++e) EXPECT_NE(edits.line[static_cast<std::size_t>(e)], 0) << "entry " << e;
    setup::ApplyTheme(edits, other);
    ASSERT_EQ(other, colours) << theme;
  }
}

TEST_F(Theme, ThemeOfSomeEntriesWritesOnlyThose) {
  std::array<TextAttribute, ColorCount> colours{};
  colours.fill(0x07);
  // Bit e of the mask selects entry e. The order of the output is the menu's, not the mask's:
  // PickFrame comes before Help. An empty mask writes nothing at all.
  const std::string theme = Written(colours, {}, 1u << setup::Help | 1u << setup::PickFrame);
  EXPECT_EQ(theme,
            "PickFrame             = lightgray on black        # PICK \u00BB FRAME\n"
            "Help                  = lightgray on black        # HELP\n");
  EXPECT_EQ(Written(colours, {}, 0), "");
}

// The WCAG 2 ratios of the VGA colours, x 100, rounded down.
struct ContrastCase {
  TextAttribute attr;
  // Black and white give the largest ratio, (1 + 0.05) / (0 + 0.05) = 21, stored as 2100; equal
  // colours give 100.
  int contrast;
  const char* line;  // what --check says of it for Help; empty: readable
};

// The limit is 300: 0x2F at 311 passes and 0x3F at 286 is reported. Equal colours get a message of
// their own instead of a ratio. In 0xC4 the background is 4 once the blink bit is masked off, the
// same as the foreground.
const ContrastCase ContrastCases[] = {
    {0x0F, 2100, ""},
    {0x8F, 2100, ""},  // the blink bit plays no part
    {0x70, 903, ""},
    {0x1E, 1245, ""},
    {0x2F, 311, ""},
    {0x3F, 286, "Help: white on cyan: contrast 2.86:1, under 3:1"},
    {0x3E, 268, "Help: yellow on cyan: contrast 2.68:1, under 3:1"},
    {0x08, 281, "Help: darkgray on black: contrast 2.81:1, under 3:1"},
    {0x46, 147, "Help: brown on red: contrast 1.47:1, under 3:1"},
    {0x00, 100, "Help: black on black: the text is the colour of its background"},
    {0xC4, 100, "Help: red on red blinking: the text is the colour of its background"},
};

TEST_F(Theme, ContrastByTheWcagFormulaAndWhatCheckSays) {
  for (const ContrastCase& c : ContrastCases) {
    // The trace shows the attribute in decimal: 0x3F appears as 63.
    SCOPED_TRACE(int(c.attr));
    EXPECT_EQ(setup::ContrastOf(c.attr), c.contrast);
    char line[256];
    const std::size_t n = setup::UnreadableLine(setup::Help, c.attr, line, sizeof line);
    // The string is built from the returned length, which must be 0 for a readable colour.
    EXPECT_EQ(std::string(line, n), c.line);
  }
}

TEST_F(Theme, AThemeNamingSomeElementsLeavesTheOthers) {
  ThemeEdits edits{};
  ASSERT_EQ(setup::ReadTheme("BodyFix = 4F\nHelp = 1E\n", "t", edits), 0);
  std::array<TextAttribute, ColorCount> table{};
  table.fill(0x07);
  setup::ApplyTheme(edits, table);
  for (int e = 0; e < ColorCount; ++e) {
    const int expected = e == setup::BodyFix ? 0x4F : e == setup::Help ? 0x1E : 0x07;
    EXPECT_EQ(int(table[static_cast<std::size_t>(e)]), expected) << "entry " << e;
  }
}

TEST_F(Theme, WrittenLinesHoldNameColourAndMenuPath) {
  std::array<TextAttribute, ColorCount> colours{};
  colours.fill(0x07);
  colours[setup::PickCommonSelect] = 0x1E;
  colours[setup::Help] = 0xCF;
  const std::string_view comments[] = {"head"};
  const std::string theme = Written(colours, comments);
  // Pins the start of the file: the comment line first, then the first leaf in menu order, with
  // nothing between them.
  EXPECT_TRUE(theme.starts_with("# head\nPickCommonSelect      = yellow on blue            # PICK \u00BB COMMON \u00BB SELECT\n"))
      << theme;
  // The leading line end in the searched text ties the match to a whole line, from its first
  // column to its end.
  EXPECT_NE(theme.find("\nHelp                  = white on red blinking     # HELP\n"), std::string::npos) << theme;
  EXPECT_NE(theme.find("\nBodyNotst             = lightgray on black        # BODY \u00BB NOTST\n"), std::string::npos) << theme;
  EXPECT_NE(theme.find("\nEditorBody            = lightgray on black        # EDITOR \u00BB BODY\n"), std::string::npos)
      << "the label's padding is not part of the path\n" << theme;
}

// The leaves of the element menu as built, depth first, with their labels.
void Leaves(const menu::MenuLevel& level, std::vector<std::string> above,
            std::vector<std::pair<std::int32_t, std::vector<std::string>>>& out) {
  for (const menu::MenuEntry* e = level.first; e != nullptr; e = e->next) {
    // Each entry works on its own copy of the path, so its label does not end up in the path of
    // the entries after it.
    std::vector<std::string> here = above;
    // The name is length-prefixed: byte 0 holds the count and the text starts at byte 1, so it is
    // not read as a C string.
    std::string label(reinterpret_cast<const char*>(e->name + 1), e->name[0]);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    here.push_back(label);
    // An entry with a level below it is a group and adds only its label to the path. Only entries
    // without one are recorded, and the shared out list keeps them in the order of the walk.
    if (e->subLevel != nullptr) {
      Leaves(*e->subLevel, here, out);
    } else {
      out.emplace_back(e->key, here);
    }
  }
}

TEST_F(Theme, MenuOrderAndPathsAreThoseOfTheBuiltMenu) {
  menu::MenuTree* tree = nullptr;
  setup::BuildElementMenu(tree);
  ASSERT_NE(tree, nullptr);
  std::vector<std::pair<std::int32_t, std::vector<std::string>>> built;
  Leaves(*tree->root, {}, built);
  // The list holds copies of the keys and labels, so the tree can go now. Freeing it before the
  // ASSERTs below also means that a failed one, which returns at once, leaves no tree behind.
  menu::FreeMenuTree(tree);
  menu::ResetMenuSystem();

  const auto order = setup::ElementsInMenuOrder();
  // An ASSERT, because the loop indexes both lists by the same i.
  ASSERT_EQ(built.size(), order.size());
  std::array<int, ColorCount> seen{};
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(order[i].leafKey, built[i].first);
    std::vector<std::string> path;
    // Only the first depth places of the path are read; HELP, for one, has a path of a single
    // label.
    for (int d = 0; d < order[i].depth; ++d) path.emplace_back(order[i].path[static_cast<std::size_t>(d)]);
    EXPECT_EQ(path, built[i].second);
    const int entry = setup::EntryOfLeafKey(order[i].leafKey);
    // A negative entry must stop the test before it is used as an index.
    ASSERT_GE(entry, 0);
    ++seen[static_cast<std::size_t>(entry)];
  }
  // Each entry must be reached exactly once. Equal list lengths alone would not show this: two
  // leaves leading to one entry would give a 2 here and a 0 elsewhere.
  EXPECT_EQ(seen, (std::array<int, ColorCount>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
