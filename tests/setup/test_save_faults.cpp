// The save against faults of the system calls it makes on the target: a
// flush that fails, a close that fails, a write that a signal interrupts.
// The calls are put in by this test program itself: its own fsync, close
// and pwrite stand in front of the C library's, pass every call through to
// the kernel, and misbehave only on the descriptor a case arms.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "setup/colour_block_search.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"

using namespace vrex;

namespace {

// What the armed descriptor's calls do, and what they were.
struct Faults {
  int fd = -1;          // the armed descriptor; -1 none
  int fsyncError = 0;   // fsync fails with this errno
  int closeError = 0;   // close fails with this errno (the descriptor still goes, as the kernel's does)
  bool slowWrite = false;  // the next pwrite waits for a signal and is interrupted by it, writing nothing
  int interrupted = 0;     // pwrites that a signal interrupted
  std::vector<std::string> calls;  // in order
};
Faults gFaults;

// A pwrite on a device that takes its time: it sleeps until a signal comes,
// and the signal interrupts it before a byte is written.
ssize_t SlowWrite() {
  gFaults.slowWrite = false;
  timespec forever{10, 0};
  if (::nanosleep(&forever, nullptr) != 0 && errno == EINTR) {
    ++gFaults.interrupted;
    return -1;  // errno is EINTR
  }
  errno = EIO;  // no signal came: the case is broken
  return -1;
}

}  // namespace

extern "C" int fsync(int fd) {
  if (fd == gFaults.fd) {
    gFaults.calls.push_back("fsync");
    if (gFaults.fsyncError != 0) {
      errno = gFaults.fsyncError;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int close(int fd) {
  const int r = static_cast<int>(::syscall(SYS_close, fd));
  if (fd == gFaults.fd) {
    gFaults.calls.push_back("close");
    gFaults.fd = -1;
    if (r == 0 && gFaults.closeError != 0) {
      errno = gFaults.closeError;
      return -1;
    }
  }
  return r;
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  if (fd == gFaults.fd) {
    gFaults.calls.push_back("pwrite");
    if (gFaults.slowWrite) return SlowWrite();
  }
  return ::syscall(SYS_pwrite64, fd, bytes, count, offset);
}

namespace {

namespace fs = std::filesystem;
using setup::SaveStatus;

void OnAlarm(int) {}

enum class Fault { FlushFails, CloseFails, SignalDuringTheWrite };

struct FaultCase {
  const char* name;
  Fault fault;
  SaveStatus status;
  std::string_view line;  // after "Unable to save file PATH"; empty for a save
  std::vector<std::string> calls;
};

const FaultCase FaultCases[] = {
    {"flush fails", Fault::FlushFails, SaveStatus::Failed, ": Input/output error", {"pwrite", "fsync", "close"}},
    {"close fails", Fault::CloseFails, SaveStatus::Failed, ": Input/output error", {"pwrite", "fsync", "close"}},
    {"a signal interrupts the write", Fault::SignalDuringTheWrite, SaveStatus::Saved, "",
     {"pwrite", "pwrite", "fsync", "close"}},
};

// A loaded target: filler, the marker, 21 colours, filler.
class SaveFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "save-faults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/target.exe";
    image_ = std::string(100, 'x') + std::string(setup::ColorBlockMarker) + std::string(21, '\x07') + std::string(100, 'y');
    ASSERT_TRUE(Write(image_));
    screen::InitScreen();
    args_ = {arg0_.data(), path_.data()};
    ASSERT_TRUE(setup::LoadColorBlock(args_));
    ASSERT_EQ(setup::BlockOffset, 112);
    // SIGALRM interrupts a call, as a caught signal without SA_RESTART does.
    struct sigaction alarm {};
    alarm.sa_handler = OnAlarm;
    sigemptyset(&alarm.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &alarm, &previous_), 0);
  }
  void TearDown() override {
    gFaults = Faults{};
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous_, nullptr);
    setup::CloseTarget();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  bool Write(const std::string& bytes) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) ::close(fd);
    return ok;
  }
  std::string Read() const {
    std::string bytes(image_.size() + 1, '\0');
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t r = fd >= 0 ? ::read(fd, bytes.data(), bytes.size()) : -1;
    if (fd >= 0) ::close(fd);
    bytes.resize(r > 0 ? static_cast<std::size_t>(r) : 0);
    return bytes;
  }

  std::string dir_, path_, image_;
  std::string arg0_ = "vrex-setup";
  std::array<char*, 2> args_{};
  struct sigaction previous_ {};
};

TEST_F(SaveFaultTest, EachFaultIsReportedOrRiddenOut) {
  const std::string saved = image_.substr(0, 112) + std::string(21, '\x1E') + image_.substr(133);
  for (const FaultCase& c : FaultCases) {
    SCOPED_TRACE(c.name);
    if (setup::TargetFile.fd < 0) {
      ASSERT_TRUE(Write(image_));
      screen::InitScreen();
      ASSERT_TRUE(setup::LoadColorBlock(args_));
    }
    setup::ColorTable.fill(0x1E);
    gFaults = Faults{};
    gFaults.fd = setup::TargetFile.fd;
    switch (c.fault) {
      case Fault::FlushFails: gFaults.fsyncError = EIO; break;
      case Fault::CloseFails: gFaults.closeError = EIO; break;
      case Fault::SignalDuringTheWrite: {
        gFaults.slowWrite = true;
        const itimerval soon{{0, 0}, {0, 50000}};
        ASSERT_EQ(::setitimer(ITIMER_REAL, &soon, nullptr), 0);
        break;
      }
    }
    const setup::SaveResult result = setup::SaveColorBlock();
    const std::vector<std::string> calls = gFaults.calls;
    const int interrupted = gFaults.interrupted;
    gFaults = Faults{};
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(setup::TargetFile.fd, -1) << "the target is left open";
    if (c.fault == Fault::SignalDuringTheWrite) {
      EXPECT_EQ(interrupted, 1) << "the write was never interrupted";
    }
    setup::WriteSaveFailure(result);
    EXPECT_EQ(screen::CapturedOutput(), c.line.empty() ? "" : "Unable to save file " + path_ + std::string(c.line) + "\n");
    // The bytes went to the file in every case; a failed flush or close
    // means they may never reach the disk, which is what the line says.
    EXPECT_TRUE(Read() == saved) << "the target's bytes are not the saved colours";
  }
}

}  // namespace
