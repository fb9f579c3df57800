// The options run in-process on the scripted backend, with every allocation
// failing in turn: each run ends through a defined way (its normal output
// or "vrex-setup: Insufficient memory" on standard error), holds no block
// afterwards, and the target holds either what it held or exactly the
// change asked for.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/memory.h"
#include "tests/common/scripted_backend.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"
#include "setup/driver.h"

using namespace vrex;

namespace {

// A small target: some code, the marker, the 21 colours, a tail.
std::string TargetWith(char help) {
  std::string colours(21, '\x17');
  colours[setup::Help] = help;
  return std::string(40, '\x90') + "Colors setup" + colours + std::string(30, '\0');
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct OptionRun {
  const char* name;
  std::vector<std::string> args;  // before the target
  bool changesHelp;               // a run that ends normally sets Help to 1E
};

const OptionRun OptionRuns[] = {
    {"List", {"--list"}, false},
    {"Export", {"--export"}, false},
    {"RenderSvg", {"--render", "svg"}, false},
    {"RenderHtml", {"--render", "html"}, false},
    {"Set", {"--set", "Help=yellow on blue"}, true},
    {"Import", {"--import", "THEME"}, true},
};

class OptionsInProcess : public ::testing::TestWithParam<OptionRun> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vrex-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    target_ = dir_ + "/vrex.exe";
    theme_ = dir_ + "/t.theme";
    WriteAll(theme_, "# a theme\nHelp = 1E\n");
  }
  void TearDown() override {
    setup::CloseTarget();
    screen::ResetAllocationCounts();
    std::remove(target_.c_str());
    std::remove(theme_.c_str());
    rmdir(dir_.c_str());
  }

  // Runs the program on a fresh target with the case's options; what it
  // wrote on standard output (a file for the run) and on standard error
  // (the backend's) in *out and *err.
  int Run(std::string* out, std::string* err) {
    WriteAll(target_, TargetWith(0x30));
    screen::SetBackend(screen::ScriptedBackend());
    screen::InitScreen();
    std::vector<std::string> words = {"vrex-setup"};
    for (const std::string& a : GetParam().args) words.push_back(a == "THEME" ? theme_ : a);
    words.push_back(target_);
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    const int file = memfd_create("stdout", MFD_CLOEXEC);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    const int code = setup::RunProgram(args);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    out->clear();
    char chunk[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(file, chunk, sizeof chunk, at)) > 0; at += n) out->append(chunk, static_cast<std::size_t>(n));
    close(file);
    *err = screen::CapturedErrors();
    return code;
  }

  std::string dir_, target_, theme_;
};

TEST_P(OptionsInProcess, EveryAllocationFailingInTurnEndsCleanly) {
  screen::ResetAllocationCounts();
  std::string normal, normalErrors;
  ASSERT_EQ(Run(&normal, &normalErrors), 0) << normalErrors;
  EXPECT_EQ(normal.empty(), GetParam().changesHelp) << "only the reading options write on standard output";
  const long requests = screen::AllocationRequests();
  const std::string changed = TargetWith(GetParam().changesHelp ? 0x1E : 0x30);
  EXPECT_EQ(ReadAll(target_), changed);
  EXPECT_EQ(screen::BlocksHeld(), 0);
  EXPECT_GE(requests, 1) << "the target's search buffer at least";
  for (long n = 1; n <= requests; ++n) {
    SCOPED_TRACE(n);
    screen::ResetAllocationCounts();
    screen::FailAllocationAt(n);
    std::string out, err;
    const int code = Run(&out, &err);
    const std::string after = ReadAll(target_);
    // Either the run did not need that block, or it ended there, having
    // written nothing, and says so in its exit code too.
    if (out == normal && err == normalErrors) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(after, changed);
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(out, "");
      EXPECT_EQ(err, "vrex-setup: Insufficient memory\n");
      EXPECT_EQ(after, TargetWith(0x30)) << "written although memory ran out";
    }
    EXPECT_EQ(screen::BlocksHeld(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, OptionsInProcess, testing::ValuesIn(OptionRuns),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
