// The program's own code never allocates in a way that throws: every
// shortage must take the defined way ("Insufficient memory"). Checked on
// the built libraries: none of their objects refers to operator new or to
// the library's allocation failures (std::string and std::vector growth).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The program's libraries, as built in the build tree.
constexpr const char* kLibraries[] = {"setup/libvrex_setup.a", "menu/libvrex_menu.a",
                                      "screen/libvrex_screen.a", "terminal/libvrex_terminal.a"};
constexpr std::string_view kThrowingAllocation[] = {"operator new", "std::__throw_bad_alloc",
                                                    "std::__throw_bad_array_new_length",
                                                    "std::__throw_length_error"};

// The output of a command, and whether it ran to a zero exit.
bool CommandOutput(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, n);
  return ::pclose(pipe) == 0;
}

TEST(ProgramLibraries, ReferNoThrowingAllocation) {
  if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  for (const char* library : kLibraries) {
    SCOPED_TRACE(library);
    std::string listing;
    ASSERT_TRUE(CommandOutput(std::string("nm -A -u -C '") + VREX_BINARY_DIR + "/" + library + "' 2>&1", &listing))
        << listing;
    std::size_t from = 0;
    while (from < listing.size()) {
      std::size_t end = listing.find('\n', from);
      if (end == std::string::npos) end = listing.size();
      const std::string_view line(listing.data() + from, end - from);
      from = end + 1;
      for (std::string_view symbol : kThrowingAllocation) {
        EXPECT_EQ(line.find(symbol), std::string_view::npos) << line;
      }
    }
  }
}

// Nothing in the program throws, and the test backend stays out of it: the
// C++ exception runtime (unwinder, personality, demangler: some 90 KB of
// code that would be paged in) is not linked in. A sanitizer brings its own.
TEST(ProgramBinary, CarriesNoExceptionRuntime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime defines the exception entry points itself";
#endif
  if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  std::string listing;
  ASSERT_TRUE(CommandOutput(std::string("nm '") + VREX_BINARY_DIR + "/vrex-setup' 2>&1", &listing)) << listing;
  for (std::string_view symbol : {" __cxa_throw", " __gxx_personality_v0", " __cxa_demangle", " _ZSt9terminatev"}) {
    EXPECT_EQ(listing.find(std::string(symbol) + "\n"), std::string::npos) << symbol << " is in the program";
  }
  // Its weak reference stays ("w"); a definition would be "T".
  EXPECT_EQ(listing.find(" T _ZN4vrex6screen15ScriptedBackendEv"), std::string::npos)
      << "the test backend is in the program";
}

// Each shared library the program needs is loaded, and partly resident, in
// every run, the interactive one too: the terminfo library and the C
// library, nothing else (the maths library came in once with one pow(), and
// the screen library is not used).
TEST(ProgramBinary, NeedsOnlyTheTerminalAndCLibraries) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime brings libraries of its own";
#endif
  if (std::system("command -v readelf >/dev/null 2>&1") != 0) GTEST_SKIP() << "readelf is not installed";
  std::string listing;
  ASSERT_TRUE(CommandOutput(std::string("readelf -dW '") + VREX_BINARY_DIR + "/vrex-setup' 2>&1", &listing)) << listing;
  std::vector<std::string> needed;
  for (std::size_t at = listing.find("(NEEDED)"); at != std::string::npos; at = listing.find("(NEEDED)", at + 1)) {
    const std::size_t open = listing.find('[', at), close = listing.find(']', at);
    needed.push_back(listing.substr(open + 1, close - open - 1));
  }
  std::sort(needed.begin(), needed.end());
  EXPECT_EQ(needed, (std::vector<std::string>{"libc.so.6", "libtinfo.so.6"})) << listing;
}

}  // namespace
