// Finding, loading and saving the target's colour block.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "screen/memory.h"
#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "setup/colour_block_search.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"
#include "setup/driver.h"

using namespace vrex;

namespace {

namespace fs = std::filesystem;
using setup::SaveStatus;
using setup::SearchStatus;

constexpr std::string_view Marker = setup::ColorBlockMarker;
constexpr std::int64_t MarkerSize = 12;

// ---- Helpers -------------------------------------------------------------

// Filler that never forms the marker: no byte is an upper-case C.
char FillerByte(std::int64_t i) {
  const char b = static_cast<char>((i * 131 + 7) & 0xFF);
  return b == 'C' ? 'c' : b;
}

// A file image of size bytes with the marker written at each offset (cut off
// at the end of the image); the bytes after a marker are filler, so they
// differ from block to block.
std::string MakeImage(std::int64_t size, const std::vector<std::int64_t>& markers,
                      std::string_view marker = Marker) {
  std::string image(static_cast<std::size_t>(size), '\0');
  for (std::int64_t i = 0; i < size; ++i) image[i] = FillerByte(i);
  for (std::int64_t at : markers)
    for (std::int64_t k = 0; k < MarkerSize && at + k < size; ++k) image[at + k] = marker[k];
  return image;
}

bool WriteAllAt(int fd, const std::string& data, off_t offset) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t w = ::pwrite(fd, data.data() + done, data.size() - done, offset + done);
    if (w <= 0) return false;
    done += w;
  }
  return true;
}

void WriteFile(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_TRUE(WriteAllAt(fd, data, 0));
  ::close(fd);
}

std::string ReadFile(const std::string& path) {
  std::string data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<unreadable>";
  char chunk[65536];
  ssize_t r;
  while ((r = ::read(fd, chunk, sizeof chunk)) > 0) data.append(chunk, r);
  ::close(fd);
  return data;
}

// The search as a plain loop over 255-byte reads: the behaviour the fast
// search must reproduce exactly.
std::optional<std::int64_t> ReferenceSearch(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  char block[255];
  std::int64_t position = 0;
  for (;;) {
    const std::int64_t start = position;
    std::int64_t n = 0;
    while (n < 255) {
      const ssize_t r = ::read(fd, block + n, 255 - n);
      if (r <= 0) break;
      n += r;
    }
    position += n;
    const std::int64_t searched = n > 235 ? 225 : n;
    for (std::int64_t p = 0; p + MarkerSize <= searched; ++p)
      if (std::memcmp(block + p, Marker.data(), MarkerSize) == 0) return start + p;
    if (position >= info.st_size) return std::nullopt;
  }
}

std::optional<std::int64_t> FastSearch(int fd, std::size_t chunk = setup::DefaultSearchChunk) {
  const setup::SearchResult r = setup::FindColorBlock(fd, chunk);
  EXPECT_NE(r.status, SearchStatus::ReadError);
  if (r.status != SearchStatus::Found) return std::nullopt;
  return r.markerOffset;
}

struct Args {
  std::vector<std::string> words;
  std::vector<char*> argv;
  explicit Args(std::vector<std::string> w) : words(std::move(w)) {
    for (std::string& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  std::span<char* const> span() const { return {argv.data(), argv.size() - 1}; }
};

// Loads as the program does; the arguments are kept, as a program's are for
// as long as it runs (TargetPath points into them).
bool Load(const std::vector<std::string>& words) {
  static std::list<Args> kept;
  screen::InitScreen();
  return setup::LoadColorBlock(kept.emplace_back(words).span());
}

// A fresh directory for each test, removed afterwards.
class TargetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "colour-block-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    screen::InitScreen();
  }
  void TearDown() override {
    setup::CloseTarget();
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(std::string_view name) const { return (fs::path(dir_) / name).string(); }

  std::string dir_;
};

// ---- The search rule ----------------------------------------------------

struct SearchCase {
  const char* name;
  std::int64_t size;
  std::vector<std::int64_t> markers;
  std::optional<std::int64_t> found;        // the marker the search takes
  std::optional<std::int64_t> blockOffset;  // what loading gives; none: "Illegal file format"
  bool lowerCase = false;
};

const std::vector<SearchCase>& SearchCases() {
  static const std::vector<SearchCase> cases = {
      {"marker at offset 0", 300, {0}, 0, 12},
      {"block offset 213 is the last searched", 600, {213}, 213, 225},
      {"block offset 214 is past the searched part", 600, {214}, {}, {}},
      {"marker across a block boundary", 600, {250}, {}, {}},
      {"second block, offset 213", 1000, {468}, 468, 480},
      {"second block, offset 214", 1000, {469}, {}, {}},
      {"254-byte file searches 225 bytes", 254, {221}, {}, {}},
      {"235-byte file is searched whole", 235, {223}, 223, {}},
      {"235-byte file with room for the colours", 235, {202}, 202, 214},
      {"236-byte file searches 225 bytes", 236, {214}, {}, {}},
      {"short last block of 235 searched whole", 745, {724}, 724, {}},
      {"short last block of 236 searched in part", 746, {724}, {}, {}},
      {"whole blocks only, marker past 213", 510, {469}, {}, {}},
      {"lower-case marker", 300, {0}, {}, {}, true},
      {"two findable markers: the first", 1000, {100, 400}, 100, 112},
      {"an unfindable marker before a findable one", 1000, {220, 300}, 300, 312},
      {"fewer than 21 bytes after the marker", 332, {300}, 300, {}},
      {"exactly 21 bytes after the marker", 333, {300}, 300, 312},
      {"marker is the whole file", 12, {0}, 0, {}},
      {"empty file", 0, {}, {}, {}},
      {"11 bytes", 11, {0}, {}, {}},
  };
  return cases;
}

std::string ImageOf(const SearchCase& c) {
  return MakeImage(c.size, c.markers, c.lowerCase ? std::string_view("colors setup") : Marker);
}

TEST_F(TargetFileTest, SearchRuleEdgeCases) {
  for (const SearchCase& c : SearchCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("target");
    WriteFile(path, ImageOf(c));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReferenceSearch(fd), c.found) << "the reference disagrees with the case";
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{255}, setup::DefaultSearchChunk})
      EXPECT_EQ(FastSearch(fd, chunk), c.found) << "chunk " << chunk;
    ::close(fd);
  }
}

TEST_F(TargetFileTest, LoadEdgeCases) {
  for (const SearchCase& c : SearchCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("target");
    const std::string image = ImageOf(c);
    WriteFile(path, image);
    const bool loaded = Load({"vrex-setup", path});
    ASSERT_EQ(loaded, c.blockOffset.has_value());
    if (loaded) {
      EXPECT_EQ(screen::CapturedOutput(), "");
      EXPECT_EQ(setup::BlockOffset, *c.blockOffset);
      EXPECT_GE(setup::TargetFile.fd, 0);
      for (int i = 0; i < setup::ColorCount; ++i)
        EXPECT_EQ(setup::ColorTable[i], static_cast<std::uint8_t>(image[*c.blockOffset + i])) << i;
      setup::CloseTarget();
    } else {
      EXPECT_EQ(screen::CapturedOutput(), "Illegal file format\n");
      EXPECT_EQ(setup::TargetFile.fd, -1);
    }
    EXPECT_EQ(setup::TargetFile.fd, -1);
    EXPECT_EQ(ReadFile(path), image) << "loading must not change the file";
  }
}

// The fast search against the plain one over many generated files: markers
// near block boundaries, several of them, short last blocks, and chunk sizes
// small enough that markers straddle chunk boundaries.
TEST(ColorBlockSearch, MatchesThePlainSearchOnGeneratedFiles) {
  const int fd = ::memfd_create("colour-block-search", MFD_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::mt19937_64 random(20240611);
  auto below = [&](std::int64_t n) { return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n)); };
  constexpr std::size_t chunks[] = {1, 2, 5, 11, 12, 13, 64, 254, 255, 256, 1000, 4096,
                                    setup::DefaultSearchChunk};
  int found = 0;
  constexpr int Files = 6000;
  for (int file = 0; file < Files; ++file) {
    // Sizes: small, near a multiple of 255 (with a last block around the
    // 235/236 split), or long enough for several 4 KiB chunks.
    std::int64_t size;
    switch (below(4)) {
      case 0: size = below(300); break;
      case 1: size = 255 * below(8) + 225 + below(31); break;
      case 2: size = 255 * (1 + below(8)) + below(20) - 10; break;
      default: size = below(20000); break;
    }
    size = std::max<std::int64_t>(size, 0);
    std::vector<std::int64_t> markers;
    const std::int64_t count = below(5);
    for (std::int64_t k = 0; k < count && size > 0; ++k) {
      std::int64_t at;
      switch (below(4)) {
        case 0: at = 255 * below(size / 255 + 1) + 200 + below(55); break;  // around the limit
        case 1: at = 4096 * below(size / 4096 + 1) - below(12); break;       // across a chunk edge
        case 2: at = 255 * below(size / 255 + 1) - below(12); break;         // across a block edge
        default: at = below(size); break;
      }
      if (at >= 0 && at < size) markers.push_back(at);
    }
    std::string image = MakeImage(size, markers);
    // Near misses: a marker with its last letter changed.
    if (size > 20 && below(3) == 0) {
      const std::int64_t at = below(size - 12);
      image.replace(at, 12, "Colors setuP");
    }
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_TRUE(WriteAllAt(fd, image, 0));
    const std::optional<std::int64_t> expected = ReferenceSearch(fd);
    const std::size_t chunk = chunks[below(std::size(chunks))];
    ASSERT_EQ(FastSearch(fd, chunk), expected)
        << "file " << file << " size " << size << " chunk " << chunk << " markers " << markers.size();
    if (expected) ++found;
  }
  ::close(fd);
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(found, Files / 10);
  EXPECT_LT(found, Files - Files / 10);
}

TEST(ColorBlockSearch, ReadErrorIsReported) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(setup::FindColorBlock(pipeEnds[0]).status, SearchStatus::ReadError);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

// ---- Opening the target ------------------------------------------------------

enum class BadTarget { Missing, Directory, Fifo, SymlinkLoop, NameTooLong, Device };

struct OpenCase {
  const char* name;
  BadTarget kind;
  int error;  // the system's reason; 0: not a regular file
};

constexpr OpenCase OpenCases[] = {
    {"missing file", BadTarget::Missing, ENOENT},
    {"directory", BadTarget::Directory, EISDIR},
    {"FIFO", BadTarget::Fifo, 0},
    {"symbolic link loop", BadTarget::SymlinkLoop, ELOOP},
    {"name too long", BadTarget::NameTooLong, ENAMETOOLONG},
    {"character device", BadTarget::Device, 0},
};

TEST_F(TargetFileTest, UnopenableTargets) {
  for (const OpenCase& c : OpenCases) {
    SCOPED_TRACE(c.name);
    std::string path;
    switch (c.kind) {
      case BadTarget::Missing: path = Path("no-such-file"); break;
      case BadTarget::Directory:
        path = Path("a-directory");
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        break;
      case BadTarget::Fifo:
        path = Path("a-fifo");
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      case BadTarget::SymlinkLoop:
        path = Path("loop");
        ASSERT_EQ(::symlink("loop", path.c_str()), 0);
        break;
      case BadTarget::NameTooLong: path = Path(std::string(300, 'x')); break;
      case BadTarget::Device: path = "/dev/null"; break;
    }
    EXPECT_FALSE(Load({"vrex-setup", path}));
    const std::string reason = c.error != 0 ? std::strerror(c.error) : "not a regular file";
    EXPECT_EQ(screen::CapturedOutput(), "Unable to open file " + path + ": " + reason + "\n");
    EXPECT_EQ(setup::TargetFile.fd, -1);
  }
}

TEST_F(TargetFileTest, ReadOnlyTargetCannotBeOpened) {
  const std::string path = Path("read-only.exe");
  WriteFile(path, MakeImage(300, {0}));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // As root the open would succeed, so the check runs in a child without privileges.
  const bool root = ::geteuid() == 0;
  const pid_t child = root ? ::fork() : 0;
  ASSERT_GE(child, 0);
  if (child == 0) {
    int result = 0;
    if (root && ::setuid(65534) != 0) result = 10;
    const int readable = ::open(path.c_str(), O_RDONLY);
    if (result == 0 && readable < 0) result = 11;  // the file must still be readable
    if (readable >= 0) ::close(readable);
    if (result == 0 && Load({"vrex-setup", path})) result = 12;
    if (result == 0 && screen::CapturedOutput() != "Unable to open file " + path + ": the file must be writable\n") {
      result = 13;
    }
    if (!root) {
      EXPECT_EQ(result, 0);
      return;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 setuid failed, 11 file unreadable, 12 it loaded, 13 wrong message";
}

// Changes into a directory for one test and back again.
struct WorkingDirectory {
  fs::path saved = fs::current_path();
  explicit WorkingDirectory(const std::string& dir) { fs::current_path(dir); }
  ~WorkingDirectory() { fs::current_path(saved); }
};

TEST_F(TargetFileTest, WithoutArgumentTheTargetIsVrexExeHere) {
  WorkingDirectory here(dir_);
  EXPECT_FALSE(Load({"vrex-setup"}));
  EXPECT_EQ(screen::CapturedOutput(), "Unable to open file vrex.exe: No such file or directory\n");
  EXPECT_STREQ(setup::TargetFile.path, "vrex.exe");

  WriteFile(Path("vrex.exe"), MakeImage(300, {40}));
  EXPECT_TRUE(Load({"vrex-setup"}));
  EXPECT_EQ(setup::BlockOffset, 52);
}

TEST_F(TargetFileTest, ArgumentTakenWhole) {
  const std::string blanks = Path("a target with blanks.exe");
  WriteFile(blanks, MakeImage(300, {7}));
  EXPECT_TRUE(Load({"vrex-setup", blanks}));
  EXPECT_EQ(std::string(setup::TargetFile.path), blanks);
  EXPECT_EQ(setup::BlockOffset, 19);

  // The second argument is ignored, whether or not it names a good target.
  EXPECT_TRUE(Load({"vrex-setup", blanks, Path("missing")}));
  const std::string missing = Path("missing");
  EXPECT_FALSE(Load({"vrex-setup", missing, blanks}));
  EXPECT_EQ(screen::CapturedOutput(), "Unable to open file " + missing + ": No such file or directory\n");
}

// No memory for the search buffer, or for the line that names a file that
// cannot be opened: the load stops with "Insufficient memory", holding nothing.
TEST_F(TargetFileTest, NoMemoryAtLoad) {
  struct Case {
    const char* name;
    bool fileExists;
  };
  constexpr Case cases[] = {{"search buffer", true}, {"line naming the file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.fileExists ? "target.exe" : "missing.exe");
    if (c.fileExists) WriteFile(path, MakeImage(300, {0}));
    screen::ResetAllocationCounts();
    screen::FailAllocationAt(1);
    EXPECT_FALSE(Load({"vrex-setup", path}));
    EXPECT_EQ(screen::CapturedOutput(), "Insufficient memory\n");
    EXPECT_EQ(setup::TargetFile.fd, -1);
    EXPECT_EQ(screen::BlocksHeld(), 0);
    screen::ResetAllocationCounts();
  }
}

// ---- Saving ------------------------------------------------------------------

// A target with two findable blocks, loaded; saves go after the first.
class SaveTest : public TargetFileTest {
 protected:
  void SetUp() override {
    TargetFileTest::SetUp();
    path_ = Path("target.exe");
    image_ = MakeImage(1000, {100, 400});
    WriteFile(path_, image_);
    ASSERT_TRUE(Load({"vrex-setup", path_}));
    ASSERT_EQ(setup::BlockOffset, 112);
  }
  // The image with new colours in place of the first block's.
  std::string WithColours(const std::array<std::uint8_t, 21>& colours, std::size_t upTo = 21) const {
    std::string expected = image_;
    for (std::size_t i = 0; i < upTo; ++i) expected[112 + i] = static_cast<char>(colours[i]);
    return expected;
  }
  static std::array<std::uint8_t, 21> NewColours() {
    std::array<std::uint8_t, 21> colours{};
    for (int i = 0; i < 21; ++i) colours[i] = static_cast<std::uint8_t>(~setup::ColorTable[i]);
    return colours;
  }

  std::string path_;
  std::string image_;
};

TEST_F(SaveTest, WritesTheTwentyOneBytesAndNothingElse) {
  const auto colours = NewColours();
  setup::ColorTable = colours;
  EXPECT_EQ(setup::SaveColorBlock().status, SaveStatus::Saved);
  EXPECT_EQ(setup::TargetFile.fd, -1);
  EXPECT_EQ(ReadFile(path_), WithColours(colours));
}

TEST_F(SaveTest, SavingUnchangedColoursLeavesTheFileAsItWas) {
  EXPECT_EQ(setup::SaveColorBlock().status, SaveStatus::Saved);
  EXPECT_EQ(ReadFile(path_), image_);
}

TEST_F(SaveTest, DecliningLeavesTheFileAsItWas) {
  setup::ColorTable = NewColours();
  setup::CloseTarget();
  EXPECT_EQ(setup::TargetFile.fd, -1);
  EXPECT_EQ(ReadFile(path_), image_);
  // Once closed there is nothing to save into.
  const setup::SaveResult result = setup::SaveColorBlock();
  EXPECT_EQ(result.status, SaveStatus::NotOpen);
  setup::WriteSaveFailure(result);
  EXPECT_EQ(screen::CapturedOutput(), "Unable to save file " + path_ + ": the file is not open\n");
  EXPECT_EQ(ReadFile(path_), image_);
}

// Another program's lock on the block: the save tries again through the wait
// it is given, every 100 ms for 3 s in all as the clock it is given counts
// them, and writes nothing unless it gets the lock. The clock here moves only
// by the pauses and by what each try costs, so the figures are exact.
long long gNowMs = 0;
int gTryCostMs = 0;  // what the clock moves by besides each pause
std::vector<int> gPauses;
bool gWaitGoesOn = true;
long long FakeClock() { return gNowMs; }
bool FakeWait(int pauseMs) {
  gPauses.push_back(pauseMs);
  gNowMs += pauseMs + gTryCostMs;
  return gWaitGoesOn;
}

// Holds a write lock on the first block's marker and colours through a
// descriptor of its own: an open-file lock as another program's is, or a
// lock of this very process, which only an open-file lock conflicts with.
struct LockHolder {
  int fd = -1;
  LockHolder(const std::string& path, int command) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 100;
    lock.l_len = 33;
    EXPECT_EQ(::fcntl(fd, command, &lock), 0) << std::strerror(errno);
  }
  ~LockHolder() { ::close(fd); }
};

TEST_F(SaveTest, AnotherProgramsLockIsWaitedForAWhileThenLeftAlone) {
  const std::vector<int> thirtyTries(30, 100);
  std::vector<int> slowTries(10, 100);
  slowTries.push_back(50);
  const struct {
    const char* name;
    int holder;  // how the lock is held
    setup::LockWait wait;
    bool goesOn;
    int tryCostMs;
    SaveStatus status;
    std::vector<int> pauses;  // the pauses asked for, in ms
    long long endMs;          // the clock when the save gave up
    std::string_view line;
  } cases[] = {
      {"no wait given", F_OFD_SETLK, nullptr, true, 0, SaveStatus::Busy, {}, 0, ": another program is using it"},
      {"a signal ends the wait", F_OFD_SETLK, FakeWait, false, 0, SaveStatus::Interrupted, {100}, 100, ""},
      {"the wait runs out after 3 s", F_OFD_SETLK, FakeWait, true, 0, SaveStatus::Busy, thirtyTries, 3000,
       ": another program is using it"},
      // Each try costs 195 ms: ten of 295 ms leave 50 ms for the last pause.
      {"slow tries: the last pause is what is left of the 3 s", F_OFD_SETLK, FakeWait, true, 195,
       SaveStatus::Busy, slowTries, 3195, ": another program is using it"},
      {"a lock of this process's own", F_SETLK, FakeWait, true, 0, SaveStatus::Busy, thirtyTries, 3000,
       ": another program is using it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load({"vrex-setup", path_}));
    const LockHolder holder(path_, c.holder);
    setup::ColorTable = NewColours();
    gNowMs = 0;
    gTryCostMs = c.tryCostMs;
    gPauses.clear();
    gWaitGoesOn = c.goesOn;
    screen::ResetScript();
    const setup::SaveResult result = setup::SaveColorBlock(c.wait, FakeClock);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(setup::TargetFile.fd, -1);
    EXPECT_EQ(gPauses, c.pauses);
    EXPECT_EQ(gNowMs, c.endMs);
    setup::WriteSaveFailure(result);
    EXPECT_EQ(screen::CapturedOutput(), c.line.empty() ? "" : "Unable to save file " + path_ + std::string(c.line) + "\n");
    EXPECT_EQ(ReadFile(path_), image_);
  }
  // Once the lock is gone, the same save goes through at once.
  ASSERT_TRUE(Load({"vrex-setup", path_}));
  const auto colours = NewColours();
  setup::ColorTable = colours;
  gPauses.clear();
  EXPECT_EQ(setup::SaveColorBlock(FakeWait, FakeClock).status, SaveStatus::Saved);
  EXPECT_TRUE(gPauses.empty());
  EXPECT_EQ(ReadFile(path_), WithColours(colours));
}

// A file size limit makes the write fail outright (limit at or before the
// block) or stop part way (limit inside it).
struct LimitCase {
  const char* name;
  std::int64_t limitFromBlock;  // RLIMIT_FSIZE minus BlockOffset
};

constexpr LimitCase LimitCases[] = {
    {"limit before the block", -5},
    {"limit at the block", 0},
    {"limit inside the block", 5},
    {"limit at the last colour byte", 20},
};

TEST_F(SaveTest, FailedAndShortWritesAreReported) {
  const auto colours = NewColours();
  for (const LimitCase& c : LimitCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, image_);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      // SIGXFSZ at its default would end the process at the write: the
      // program ignores it itself.
      ::signal(SIGXFSZ, SIG_DFL);
      if (!setup::PrepareProcess()) ::_exit(14);
      if (!Load({"vrex-setup", path_})) ::_exit(10);
      const rlim_t limit = static_cast<rlim_t>(setup::BlockOffset + c.limitFromBlock);
      const rlimit r{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(11);
      setup::ColorTable = colours;
      const setup::SaveResult result = setup::SaveColorBlock();
      setup::WriteSaveFailure(result);
      const std::string& failure = screen::CapturedOutput();
      (void)!::write(pipeEnds[1], failure.data(), failure.size());
      ::_exit(result.status != SaveStatus::WriteFailed ? 12 : setup::TargetFile.fd == -1 ? 0 : 13);
    }
    ::close(pipeEnds[1]);
    std::string failure;
    char chunk[512];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0) failure.append(chunk, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 load failed, 11 setrlimit failed, 12 not a failed write, 13 left open, 14 not prepared";
    const std::size_t written = static_cast<std::size_t>(std::max<std::int64_t>(c.limitFromBlock, 0));
    EXPECT_EQ(failure, "Unable to save file " + path_ + ": " + std::strerror(EFBIG) + " (" +
                           std::to_string(written) + " of 21 bytes written)\n");
    EXPECT_EQ(ReadFile(path_), WithColours(colours, written));
  }
}

// Offsets beyond 2 GiB: a sparse file with its block past the 32-bit range.
TEST_F(TargetFileTest, BlockBeyondTwoGibibytes) {
  const std::int64_t marker = (std::int64_t{1} << 31) / 255 * 255 + 255 + 100;
  const std::int64_t size = marker + 4096;
  const std::string path = Path("large.exe");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  if (::ftruncate(fd, size) != 0) {
    ::close(fd);
    GTEST_SKIP() << "cannot make a sparse file of " << size << " bytes: " << std::strerror(errno);
  }
  std::string block(Marker);
  for (int i = 0; i < 21; ++i) block.push_back(static_cast<char>(0x10 + i));
  ASSERT_TRUE(WriteAllAt(fd, block, marker));
  ::close(fd);

  ASSERT_TRUE(Load({"vrex-setup", path}));
  EXPECT_EQ(setup::BlockOffset, marker + 12);
  EXPECT_EQ(setup::ColorTable[0], 0x10);
  EXPECT_EQ(setup::ColorTable[20], 0x24);
  setup::ColorTable[20] = 0x4F;
  ASSERT_EQ(setup::SaveColorBlock().status, SaveStatus::Saved) << std::strerror(errno);

  const int check = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(check, 0);
  char around[23] = {};
  ASSERT_EQ(::pread(check, around, sizeof around, marker + 12 + 19), 23);
  struct stat info {};
  ASSERT_EQ(::fstat(check, &info), 0);
  ::close(check);
  EXPECT_EQ(around[0], 0x23);
  EXPECT_EQ(around[1], 0x4F);
  EXPECT_EQ(around[2], 0);
  EXPECT_EQ(info.st_size, size);
}

// The sample target the tools build must load, with readable colours.
TEST_F(TargetFileTest, SampleTargetLoads) {
  const std::string tool = std::string(VREX_BINARY_DIR) + "/vrex-sample-target";
  if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << tool << " is not built";
  const std::string path = Path("sample.exe");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(tool.c_str(), tool.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string image = ReadFile(path);
  EXPECT_EQ(image.substr(0, 2), "MZ");

  ASSERT_TRUE(Load({"vrex-setup", path}));
  EXPECT_GT(setup::BlockOffset, 12);
  for (int i = 0; i < setup::ColorCount; ++i) {
    const std::uint8_t a = setup::ColorTable[i];
    EXPECT_EQ(a & 0x80, 0) << "entry " << i << " blinks";
    EXPECT_NE(a & 0x0F, (a >> 4) & 0x07) << "entry " << i << " is unreadable";
  }
}

}  // namespace
