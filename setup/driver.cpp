// The program driver: start-up in a fixed order, the main loop, the closing
// question and the way out.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "setup/driver.h"

#include "screen/popup_windows.h"
#include "setup/actions.h"
#include "setup/colour_block.h"
#include "setup/exit_codes.h"
#include "setup/main_loop.h"
#include "setup/options.h"

namespace vrex::setup {

screen::PopupWindow* MainWindow = nullptr;

namespace {

constexpr std::string_view kQuestion = "Save setup?";
constexpr int kQuestionRow = 15;
constexpr int kQuestionColumn = 1;
constexpr TextAttribute kQuestionAttribute = 0x0F;

// Ends a run that cannot go on for want of memory: nothing is written to the
// target, the terminal is given back and the message stands on the user's
// screen. Nothing was set up, so a script must not read it as a normal end.
int StopForMemory() {
  screen::DisposePopup(MainWindow);
  CloseTarget();
  screen::WriteStdOut(InsufficientMemoryText);
  return ExitNotDone;
}

// Exit code of a run that a signal ended: the shell's usual 128 + signal.
int SignalExitCode() { return 128 + screen::InterruptSignal(); }

constexpr std::string_view kWaiting = "Waiting for another program to release ";

// The save's wait for another program's lock: says so where the question
// stood, shows it, and waits; a signal ends the wait, and the save with it.
bool WaitForLock(int pauseMs) {
  const screen::ShortString line = screen::ShortWithEscaped(kWaiting, TargetFile.path, "");
  screen::WriteAt(line, kQuestionRow, kQuestionColumn, kQuestionAttribute);
  // On a terminal too small for the screen the line stands alone.
  screen::SetPrompt(line);
  return screen::Pause(pauseMs) == 0;
}

}  // namespace

bool PrepareProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, the ones below being open. Read
    // only, so that a write to a closed standard output still fails (EBADF)
    // and an option can say its output was lost.
    const int opened = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

int RunProgram(std::span<char*> args) {
  Options options;
  // A lone argument that looks like an option but names no file, for the hint.
  const bool lone = args.size() == 2 && args[1] != nullptr;
  if (!ReadOptions(args, &options)) return ExitUsage;
  if (options.action == Action::Interactive) PrepareMainLoop();
  screen::SetBoxChars(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
  if (options.action != Action::Interactive) return RunAction(options);
  // The target as the options found it: "--" and the options are no path.
  std::array<char*, 2> target;
  if (!LoadColorBlock(TargetArgs(options, 0, target))) {
    if (lone && args[1][0] == '-' && ::access(args[1], F_OK) != 0 && errno == ENOENT) {
      screen::WriteStdErr("Try 'vrex-setup --help'.");
    }
    return ExitNotDone;
  }

  if (!screen::CreatePopup(MainWindow, 1, 1, screen::ScreenColumns, screen::ScreenRows, false,
                           true, false, 0, 0, 0, "")) {
    return StopForMemory();
  }
  screen::ShortString reason;
  if (!screen::TakeScreen(&reason)) {
    screen::DisposePopup(MainWindow);
    CloseTarget();
    constexpr std::string_view kProgram = "vrex-setup: ";
    char line[kProgram.size() + sizeof reason.chars];
    kProgram.copy(line, kProgram.size());
    std::memcpy(line + kProgram.size(), reason.chars, reason.length);
    screen::WriteStdErr(std::string_view(line, kProgram.size() + reason.length));
    return ExitUsage;
  }
  if (!screen::ShowPopup(MainWindow)) return StopForMemory();
  screen::ClearWindow();

  if (RunMainLoop() == LoopEnd::OutOfMemory) return StopForMemory();

  // Only a key answers: ReadChar passes over mouse events, so that a stray
  // click cannot throw the edits away. Nor does a key sent in the same
  // instant as the Esc that asked (Esc Esc in one read, as a terminal that
  // holds Esc back sends it): the question waits for a key of its own. A
  // run that a signal ended is not asked and never saves.
  std::uint8_t answer = 0;
  if (screen::InterruptSignal() == 0) {
    screen::WriteAt(kQuestion, kQuestionRow, kQuestionColumn, kQuestionAttribute);
    // On a terminal too small for the screen the question stands alone.
    screen::SetPrompt(kQuestion);
    screen::SkipKeysSentWithLast();
    answer = screen::ReadChar();
    screen::SetPrompt("");
  }
  bool save = (answer == 'Y' || answer == 'y') && screen::InterruptSignal() == 0;
  SaveResult saved{SaveStatus::Saved, 0, 0};
  if (save) {
    saved = SaveColorBlock(WaitForLock);
  } else {
    CloseTarget();
  }
  screen::DisposePopup(MainWindow);
  screen::ReleaseScreen();

  if (screen::InterruptSignal() != 0) return SignalExitCode();
  if (saved.status != SaveStatus::Saved) {
    LineOutput out;
    ReportSaveFailure(saved, screen::WriteStdOut, out);
    return ExitNotDone;
  }
  return 0;
}

}  // namespace vrex::setup
