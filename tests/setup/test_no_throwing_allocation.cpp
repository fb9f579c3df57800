// The program's own code never allocates in a way that throws: every
// shortage must take the defined way ("Insufficient memory"). Checked on
// the built libraries: none of their objects refers to operator new or to
// the library's allocation failures (std::string and std::vector growth).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The program's libraries, as built in the build tree.
constexpr const char* kLibraries[] = {"setup/libvrex_setup.a", "menu/libvrex_menu.a",
                                      "screen/libvrex_screen.a", "screen/libvrex_terminal.a"};
constexpr std::string_view kThrowingAllocation[] = {"operator new", "std::__throw_bad_alloc",
                                                    "std::__throw_bad_array_new_length",
                                                    "std::__throw_length_error"};
// The scripted backend that tests drive the screen with keeps its keys and
// output in std::vector and std::string; the program installs the terminal's.
constexpr std::string_view kTestBackendObject = "scripted_backend.cpp.o:";

TEST(ProgramLibraries, ReferNoThrowingAllocation) {
  if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  for (const char* library : kLibraries) {
    SCOPED_TRACE(library);
    const std::string command = std::string("nm -A -u -C '") + VREX_BINARY_DIR + "/" + library + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) listing.append(chunk, n);
    ASSERT_EQ(::pclose(pipe), 0) << listing;
    std::size_t from = 0;
    while (from < listing.size()) {
      std::size_t end = listing.find('\n', from);
      if (end == std::string::npos) end = listing.size();
      const std::string_view line(listing.data() + from, end - from);
      from = end + 1;
      if (line.find(kTestBackendObject) != std::string_view::npos) continue;
      for (std::string_view symbol : kThrowingAllocation) {
        EXPECT_EQ(line.find(symbol), std::string_view::npos) << line;
      }
    }
  }
}

}  // namespace
