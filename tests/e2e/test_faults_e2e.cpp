// The built program under faults: signals in every state that holds the
// terminal, terminal resizes, bad targets of every kind, and a save that the
// file system refuses.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/vterm_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::Marker;
using e2e::NobodyId;
using e2e::ProgramPath;
using e2e::QuestionShown;
using e2e::SampleBlockOffset;

using e2e::FirstScreenShown;

// The picker opened on PICK > COMMON > SELECT (white on blue): its cursor cell.
bool PickerShown(const e2e::Session& s) { return e2e::CellAt(s, 16, 77).ch == U'\u25D8'; }

using e2e::Press;
using e2e::PressAll;

// From the first screen into the picker on PICK > COMMON > SELECT.
const std::vector<std::string_view> ToPicker = {"\r", "c", "s"};
// In that picker: one column left, white on blue becomes yellow on blue.
inline constexpr std::string_view PickerLeft = "\x1b[D";
inline constexpr std::uint8_t SelectEntryAfterLeft = 0x1E;
inline constexpr int SelectEntry = 3;
// Out of the picker and the two bars it was opened from, to the question.
const std::vector<std::string_view> PickerToQuestion = {"\r", "\x1b", "\x1b", "\x1b"};

class FaultsE2e : public e2e::TargetDirTest {
 protected:
  bool Launch(e2e::Session& s, e2e::LaunchOptions options) {
    if (options.workDir.empty()) options.workDir = dir_;
    std::string reason;
    const bool ok = e2e::Start(s, options, &reason);
    if (!ok) ADD_FAILURE() << "cannot start " << ProgramPath << ": " << reason;
    return ok;
  }

};

// --- Ending signals at the first screen, in the picker and at the question ---

enum class Moment { FirstScreen, MenuAfterAChange, PickerWithACandidate, QuestionAfterAChange };

struct MomentSignalCase {
  const char* name;
  Moment moment;
  int signal;
};

const MomentSignalCase SignalCases[] = {
    {"FirstScreenInt", Moment::FirstScreen, SIGINT},
    {"FirstScreenTerm", Moment::FirstScreen, SIGTERM},
    {"FirstScreenHup", Moment::FirstScreen, SIGHUP},
    {"FirstScreenQuit", Moment::FirstScreen, SIGQUIT},
    {"MenuInt", Moment::MenuAfterAChange, SIGINT},
    {"MenuTerm", Moment::MenuAfterAChange, SIGTERM},
    {"MenuHup", Moment::MenuAfterAChange, SIGHUP},
    {"MenuQuit", Moment::MenuAfterAChange, SIGQUIT},
    {"PickerInt", Moment::PickerWithACandidate, SIGINT},
    {"PickerTerm", Moment::PickerWithACandidate, SIGTERM},
    {"PickerHup", Moment::PickerWithACandidate, SIGHUP},
    {"PickerQuit", Moment::PickerWithACandidate, SIGQUIT},
    {"QuestionInt", Moment::QuestionAfterAChange, SIGINT},
    {"QuestionTerm", Moment::QuestionAfterAChange, SIGTERM},
    {"QuestionHup", Moment::QuestionAfterAChange, SIGHUP},
    {"QuestionQuit", Moment::QuestionAfterAChange, SIGQUIT},
};

class SignalAtMomentTest : public FaultsE2e, public testing::WithParamInterface<MomentSignalCase> {};

TEST_P(SignalAtMomentTest, GivesTheTerminalBackAndSavesNothing) {
  const MomentSignalCase& c = GetParam();
  // A time long past, so that any write shows in the modification time.
  fs::last_write_time(target_, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  const fs::file_time_type before = fs::last_write_time(target_);
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  if (c.moment != Moment::FirstScreen) {
    PressAll(s, ToPicker);
    ASSERT_TRUE(PickerShown(s)) << e2e::ScreenDump(s);
    Press(s, PickerLeft);
  }
  if (c.moment == Moment::MenuAfterAChange) Press(s, "\r");
  if (c.moment == Moment::QuestionAfterAChange) {
    PressAll(s, PickerToQuestion);
    ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
  }
  ASSERT_FALSE(s.exited);
  ASSERT_TRUE(e2e::SendSignal(s, c.signal));
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running after the signal";
  EXPECT_EQ(e2e::KilledBy(s), 0) << "ended by the signal itself instead of returning";
  EXPECT_EQ(e2e::ExitCode(s), 128 + c.signal);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_) << "the target changed";
  EXPECT_TRUE(fs::last_write_time(target_) == before) << "the target was written";
}

INSTANTIATE_TEST_SUITE_P(SignalMoments, SignalAtMomentTest, testing::ValuesIn(SignalCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Resizes: a full redraw every time, and nothing lost ---

struct Screenshot {
  std::vector<e2e::TermCell> cells;  // rows 1-25, columns 1-80
  bool cursorVisible = false;
  int cursorRow = 0;
  int cursorCol = 0;
};

// The screen's cells, rows 1-25 (fewer on a terminal one row short).
Screenshot Take(const e2e::Session& s, int rows = 25) {
  Screenshot shot;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= 80; ++col) shot.cells.push_back(e2e::CellAt(s, row, col));
  }
  shot.cursorVisible = s.cursorVisible;
  if (shot.cursorVisible) e2e::CursorPos(s, &shot.cursorRow, &shot.cursorCol);
  return shot;
}

bool SameCell(const e2e::TermCell& a, const e2e::TermCell& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.blink == b.blink &&
         a.reverse == b.reverse;
}

// The first cells that differ, for a failure message; empty when none do.
std::string Differences(const Screenshot& want, const Screenshot& got) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < want.cells.size() && shown < 8; ++i) {
    if (SameCell(want.cells[i], got.cells[i])) continue;
    out += "row " + std::to_string(i / 80 + 1) + " column " + std::to_string(i % 80 + 1) + " differs; ";
    ++shown;
  }
  if (want.cursorVisible != got.cursorVisible || want.cursorRow != got.cursorRow || want.cursorCol != got.cursorCol) {
    out += "the cursor differs";
  }
  return out;
}

// A too small terminal shows one line that names the size needed.
bool NoticeShown(const e2e::Session& s) {
  int lines = 0;
  for (int row = 1; row <= s.rows; ++row) lines += e2e::RowText(s, row).empty() ? 0 : 1;
  return lines == 1 && e2e::ScreenContains(s, "needs 80 x 24");
}

// Every cell beyond the 80 x 25 screen is blank in the terminal's colours.
bool BlankBeyondTheScreen(const e2e::Session& s) {
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = row <= 25 ? 81 : 1; col <= s.cols; ++col) {
      if (e2e::CellAt(s, row, col).ch != U' ') return false;
    }
  }
  return true;
}

struct Size {
  int rows;
  int cols;
};

// Larger, back, one row short, too small, back, much larger, back.
const Size ResizeSteps[] = {{30, 100}, {25, 80}, {24, 80}, {23, 80}, {25, 80}, {50, 132}, {25, 80}};

enum class ResizeWhere { Menu, Picker };

struct ResizeCase {
  const char* name;
  ResizeWhere where;
};

const ResizeCase ResizeCases[] = {{"InTheMenu", ResizeWhere::Menu}, {"InThePicker", ResizeWhere::Picker}};

class ResizeTest : public FaultsE2e, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, RedrawsInFullAndTheSessionGoesOn) {
  const ResizeCase& c = GetParam();
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  if (c.where == ResizeWhere::Menu) {
    // Into the COMMON bar, with its highlight on UNSELECT.
    PressAll(s, {"\r", "c", "\x1b[C"});
  } else {
    PressAll(s, ToPicker);
    Press(s, PickerLeft);
    ASSERT_EQ(e2e::CellAt(s, 16, 76).ch, U'\u25D8') << e2e::ScreenDump(s);
  }
  const Screenshot before = Take(s);

  for (const Size& size : ResizeSteps) {
    SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.cols));
    // Letters in every cell: whatever the program does not draw again stays
    // visible.
    e2e::FeedTerminal(s, "\x1b#8");
    ASSERT_EQ(e2e::CellAt(s, s.rows, s.cols).ch, U'E') << e2e::ScreenDump(s);
    ASSERT_TRUE(e2e::Resize(s, size.rows, size.cols));
    if (size.rows < 24 || size.cols < 80) {
      EXPECT_TRUE(e2e::WaitFor(s, NoticeShown)) << e2e::ScreenDump(s);
      continue;
    }
    // One row short, every row but the last is drawn again.
    const int rows = size.rows < 25 ? size.rows : 25;
    Screenshot want = before;
    want.cells.resize(static_cast<std::size_t>(rows) * 80);
    const bool redrawn = e2e::WaitFor(s, [&](const e2e::Session& t) {
      return Differences(want, Take(t, rows)).empty() && BlankBeyondTheScreen(t);
    });
    e2e::Settle(s);
    EXPECT_TRUE(redrawn) << Differences(want, Take(s, rows)) << "\n" << e2e::ScreenDump(s);
  }
  ASSERT_FALSE(s.exited);

  // The session goes on: the candidate is kept, or the menu's highlight was
  // where it stood (UNSELECT, entry 0: black on cyan, one column right).
  std::string expected = sample_;
  if (c.where == ResizeWhere::Menu) {
    PressAll(s, {"\r", "\x1b[C", "\r", "\x1b", "\x1b", "\x1b"});
    expected[SampleBlockOffset + 0] = 0x31;
  } else {
    PressAll(s, PickerToQuestion);
    expected[SampleBlockOffset + SelectEntry] = static_cast<char>(SelectEntryAfterLeft);
  }
  ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "y"));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the saved target is not as edited";
}

INSTANTIATE_TEST_SUITE_P(Resizes, ResizeTest, testing::ValuesIn(ResizeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Bad targets: the defined message, or a session that works ---

enum class Bad {
  Missing, NoArgumentNoDefault, Directory, Fifo, CharacterDevice, Socket, SymlinkLoop, ReadOnly,
  Empty, ElevenBytes, MarkerUpperCase, MarkerLowerCase, MarkerTitleCase, MarkerShortOfColours,
  MarkerAcrossBlockBoundary, SeveralGigabytes, PathWithBlanks, PathNonAscii, PathOf4000Characters,
};

struct BadCase {
  const char* name;
  Bad kind;
};

const BadCase BadCases[] = {
    {"MissingFile", Bad::Missing},
    {"NoArgumentNoDefaultFile", Bad::NoArgumentNoDefault},
    {"Directory", Bad::Directory},
    {"Fifo", Bad::Fifo},
    {"CharacterDevice", Bad::CharacterDevice},
    {"Socket", Bad::Socket},
    {"SymlinkLoop", Bad::SymlinkLoop},
    {"ReadOnlyFile", Bad::ReadOnly},
    {"EmptyFile", Bad::Empty},
    {"ElevenBytes", Bad::ElevenBytes},
    {"MarkerInUpperCase", Bad::MarkerUpperCase},
    {"MarkerInLowerCase", Bad::MarkerLowerCase},
    {"MarkerInTitleCase", Bad::MarkerTitleCase},
    {"MarkerWithTwentyBytesAfterIt", Bad::MarkerShortOfColours},
    {"MarkerAcrossABlockBoundary", Bad::MarkerAcrossBlockBoundary},
    {"FileOfFiveGigabytes", Bad::SeveralGigabytes},
    {"PathWithBlanks", Bad::PathWithBlanks},
    {"PathWithNonAsciiCharacters", Bad::PathNonAscii},
    {"PathOf4000Characters", Bad::PathOf4000Characters},
};

inline constexpr std::string_view OpenFailed = "Unable to open file ";
inline constexpr std::string_view IllegalFormat = "Illegal file format";
inline constexpr std::string_view NotRegular = "not a regular file";
inline constexpr std::string_view NotWritable = "the file must be writable";
inline constexpr long long FiveGigabytes = 5LL << 30;

// Filler that holds no marker.
std::string Filler(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; out.size() < n; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// The sample's marker and 21 colours.
std::string Block(const std::string& sample) { return sample.substr(SampleBlockOffset - Marker.size(), 33); }

using e2e::WriteFile;

// Bytes of a file at an offset, read without loading the whole file.
std::string BytesAt(const std::string& path, long long offset, std::size_t n) {
  std::string out(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t r = ::pread(fd, out.data(), n, offset);
  ::close(fd);
  out.resize(r > 0 ? static_cast<std::size_t>(r) : 0);
  return out;
}

long long SizeOf(const std::string& path) {
  struct stat sb {};
  return ::stat(path.c_str(), &sb) == 0 ? static_cast<long long>(sb.st_size) : -1;
}

// What a case runs on and what it must give.
struct Prepared {
  std::string program = ProgramPath;
  std::vector<std::string> args;
  std::string workDir;
  int uid = -1;
  std::string message;  // the one line expected; empty when the program must work
  std::string file;     // a regular file that must stay as it was
  long long largeMarker = -1;  // the marker's offset in the large file
  std::string skip;
};

class BadTargetTest : public FaultsE2e, public testing::WithParamInterface<BadCase> {
 protected:
  Prepared Prepare(Bad kind) {
    Prepared p;
    const std::string path = dir_ + "/target.exe";
    // A target that cannot be opened is named, and why.
    auto named = [&](const std::string& file, std::string_view message, std::string_view reason = {}) {
      p.args = {file};
      p.message = message.empty() ? std::string() : std::string(message);
      if (p.message == OpenFailed) p.message += file + ": " + std::string(reason);
    };
    auto withBytes = [&](const std::string& bytes, std::string_view message, std::string_view reason = {}) {
      EXPECT_TRUE(WriteFile(path, bytes));
      named(path, message, reason);
      p.file = path;
    };
    switch (kind) {
      case Bad::Missing:
        named(dir_ + "/missing.exe", OpenFailed, std::strerror(ENOENT));
        break;
      case Bad::NoArgumentNoDefault:
        p.workDir = dir_ + "/empty";
        fs::create_directory(p.workDir);
        p.message = std::string(OpenFailed) + "vrex.exe: " + std::strerror(ENOENT);
        break;
      case Bad::Directory:
        fs::create_directory(dir_ + "/adir");
        named(dir_ + "/adir", OpenFailed, std::strerror(EISDIR));
        break;
      case Bad::Fifo:
        EXPECT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
        named(dir_ + "/fifo", OpenFailed, NotRegular);
        break;
      case Bad::CharacterDevice:
        named("/dev/null", OpenFailed, NotRegular);
        break;
      case Bad::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = dir_ + "/socket";
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        named(socketPath, OpenFailed, std::strerror(ENXIO));
        break;
      }
      case Bad::SymlinkLoop:
        EXPECT_EQ(::symlink("loop-b", (dir_ + "/loop-a").c_str()), 0);
        EXPECT_EQ(::symlink("loop-a", (dir_ + "/loop-b").c_str()), 0);
        named(dir_ + "/loop-a", OpenFailed, std::strerror(ELOOP));
        break;
      case Bad::ReadOnly:
        withBytes(sample_, OpenFailed, NotWritable);
        EXPECT_EQ(::chmod(path.c_str(), 0444), 0);
        if (::geteuid() == 0) {
          // Root opens any file for writing: the program runs as nobody, who owns the file.
          EXPECT_EQ(::chown(path.c_str(), NobodyId, NobodyId), 0);
          EXPECT_EQ(::chmod(dir_.c_str(), 0755), 0);
          p.program = e2e::ProgramNobodyCanRun(dir_);
          if (p.program.empty()) p.skip = "the user nobody cannot run the program";
          p.uid = NobodyId;
        }
        break;
      case Bad::Empty:
        withBytes("", IllegalFormat);
        break;
      case Bad::ElevenBytes:
        withBytes(std::string(Marker.substr(0, 11)), IllegalFormat);
        break;
      case Bad::MarkerUpperCase:
        withBytes(Filler(100) + "COLORS SETUP" + Block(sample_).substr(12) + Filler(100), IllegalFormat);
        break;
      case Bad::MarkerLowerCase:
        withBytes(Filler(100) + "colors setup" + Block(sample_).substr(12) + Filler(100), IllegalFormat);
        break;
      case Bad::MarkerTitleCase:
        withBytes(Filler(100) + "Colors Setup" + Block(sample_).substr(12) + Filler(100), IllegalFormat);
        break;
      case Bad::MarkerShortOfColours:
        withBytes(Filler(100) + Block(sample_).substr(0, 32), IllegalFormat);
        break;
      case Bad::MarkerAcrossBlockBoundary:
        withBytes(Filler(250) + Block(sample_) + Filler(300), IllegalFormat);
        break;
      case Bad::SeveralGigabytes: {
        // Sparse: zeros up to a findable place near the end, then the block.
        p.largeMarker = ((FiveGigabytes - 4096) / 255) * 255 + 100;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string block = Block(sample_);
        const bool made = fd >= 0 && ::ftruncate(fd, FiveGigabytes) == 0 &&
                          ::pwrite(fd, block.data(), block.size(), p.largeMarker) ==
                              static_cast<ssize_t>(block.size());
        if (fd >= 0) ::close(fd);
        if (!made) p.skip = "cannot make a sparse file of 5 GiB here";
        named(path, "");
        break;
      }
      case Bad::PathWithBlanks:
        fs::create_directory(dir_ + "/a folder");
        EXPECT_TRUE(WriteFile(dir_ + "/a folder/my target.exe", sample_));
        named(dir_ + "/a folder/my target.exe", "");
        p.file = p.args[0];
        break;
      case Bad::PathNonAscii:
        EXPECT_TRUE(WriteFile(dir_ + "/Zielprogramm-\u00e4\u00f6\u00fc-\u76ee\u6a19.exe", sample_));
        named(dir_ + "/Zielprogramm-\u00e4\u00f6\u00fc-\u76ee\u6a19.exe", "");
        p.file = p.args[0];
        break;
      case Bad::PathOf4000Characters:
        named(dir_ + "/" + std::string(4000 - dir_.size() - 1, 'n'), OpenFailed, std::strerror(ENAMETOOLONG));
        EXPECT_EQ(p.args[0].size(), 4000u);
        break;
    }
    return p;
  }
};

TEST_P(BadTargetTest, DefinedMessageOrAWorkingSessionFileUnchanged) {
  const Prepared p = Prepare(GetParam().kind);
  if (!p.skip.empty()) GTEST_SKIP() << p.skip;
  const std::string fileBefore = p.file.empty() ? std::string() : e2e::ReadFile(p.file);
  const std::string aroundMarker = p.largeMarker < 0 ? std::string() : BytesAt(p.args[0], p.largeMarker - 4096, 8192);
  // The large file is read whole, zeros and all, the first time into the page cache.
  const int allowedMs = (p.largeMarker >= 0 ? 60000 : 1000) * e2e::TimeScale();

  e2e::LaunchOptions options;
  options.argv = {p.program};
  options.argv.insert(options.argv.end(), p.args.begin(), p.args.end());
  options.workDir = p.workDir;
  options.uid = p.uid;
  options.gid = p.uid;
  e2e::Session s;
  const auto started = Clock::now();
  ASSERT_TRUE(Launch(s, options));
  if (p.message.empty()) {
    ASSERT_TRUE(e2e::WaitFor(s, FirstScreenShown, allowedMs + 5000)) << e2e::ScreenDump(s);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    EXPECT_LT(tookMs, allowedMs) << "the first screen came late";
    e2e::Settle(s);
    // The block's colours are the sample's: the selected pick entry is white on
    // blue (blank on blue in its off phase).
    const e2e::TermCell pick = e2e::CellAt(s, 3, 8);
    EXPECT_TRUE(e2e::PcColourShown(pick.bgRgb) == 1 && (pick.ch == U' ' || e2e::PcColourShown(pick.fgRgb) == 15))
        << "not the sample's colours";
    Press(s, "\x1b");
    ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
    ASSERT_TRUE(e2e::Send(s, "n"));
    ASSERT_TRUE(e2e::WaitForExit(s));
    EXPECT_EQ(e2e::GivenBackProblems(s), "");
  } else {
    ASSERT_TRUE(e2e::WaitForExit(s, allowedMs + 5000)) << "still running:\n" << e2e::ScreenDump(s);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    EXPECT_LT(tookMs, allowedMs) << "the message came late";
    EXPECT_EQ(s.output, p.message + "\r\n");
    EXPECT_FALSE(s.altScreenEntered) << "the screen was taken";
  }
  EXPECT_EQ(e2e::KilledBy(s), 0);
  // A stop did nothing and says so; a session that was not saved ended normally.
  EXPECT_EQ(e2e::ExitCode(s), p.message.empty() ? 0 : 1);
  if (!p.file.empty()) {
    EXPECT_TRUE(e2e::ReadFile(p.file) == fileBefore) << "the file changed";
  }
  if (p.largeMarker >= 0) {
    EXPECT_EQ(SizeOf(p.args[0]), FiveGigabytes);
    EXPECT_TRUE(BytesAt(p.args[0], p.largeMarker - 4096, 8192) == aroundMarker) << "bytes around the block changed";
  }
}

INSTANTIATE_TEST_SUITE_P(BadTargets, BadTargetTest, testing::ValuesIn(BadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- A save that the file system refuses ---

// SIGXFSZ is at its default when the program starts: it must ignore the
// signal itself to see the write fail.
struct FailedSaveCase {
  const char* name;
  long long sizeLimit;  // no byte at or beyond this offset can be written
  int written;          // colour bytes that land
};

const FailedSaveCase FailedSaveCases[] = {
    {"NothingWritable", SampleBlockOffset, 0},                 // the first write fails
    {"ShortWrite", SampleBlockOffset + SelectEntry + 3, 6},   // six bytes go, the rest fail
};

class FailedSaveTest : public FaultsE2e, public testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSaveTest, OneLineAfterTheTerminalIsBackExitOne) {
  const FailedSaveCase& c = GetParam();
  e2e::LaunchOptions options;
  options.fileSizeLimit = c.sizeLimit;
  // Room for the message and the theme after it, so that neither scrolls away.
  options.rows = 40;
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, options));
  // Two colours changed: PICK > COMMON > SELECT (entry 3) and HELP (entry 19).
  PressAll(s, ToPicker);
  ASSERT_TRUE(PickerShown(s)) << e2e::ScreenDump(s);
  PressAll(s, {PickerLeft, "\r", "\x1b", "\x1b", "\x1b[F", "\r", "\x1b[C", "\r", "\x1b"});
  ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "y"));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::KilledBy(s), 0);
  EXPECT_EQ(e2e::ExitCode(s), 1);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");

  const std::string message = "Unable to save file " + target_ + ": File too large (" +
                              std::to_string(c.written) + " of 21 bytes written)";
  const std::size_t at = s.output.find(message);
  ASSERT_NE(at, std::string::npos) << "no message naming the file and the reason";
  EXPECT_GT(at, s.output.rfind("\x1b[?1049l")) << "the message came before the alternate screen was left";
  // The line, then the session's colours as a theme that says how to apply them.
  const std::string apply = "\r\n# Not saved; to apply: vrex-setup --import - " + target_ + "\r\n";
  EXPECT_EQ(s.output.substr(at + message.size(), apply.size()), apply) << "no theme after the message";
  // Shown from the first column on, wrapped at the 80th.
  for (std::size_t from = 0; from < message.size(); from += 80) {
    EXPECT_TRUE(e2e::ScreenContains(s, message.substr(from, 80))) << e2e::ScreenDump(s);
  }

  // Below the limit the new colours were written (entry 3 only, in the short
  // write); from the limit on nothing changed, HELP's colour included.
  std::string expected = sample_;
  const std::size_t select = SampleBlockOffset + SelectEntry;
  if (static_cast<long long>(select) < c.sizeLimit) expected[select] = static_cast<char>(SelectEntryAfterLeft);
  const std::string after = e2e::ReadFile(target_);
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(after[i])), static_cast<int>(static_cast<std::uint8_t>(expected[i])))
        << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(FailedSaves, FailedSaveTest, testing::ValuesIn(FailedSaveCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
