// The mock-up as a picture: a colour with bit 7 set is drawn as the VGA text
// screen shows it in blink mode, its background one of the eight dark ones.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"
#include "setup/output.h"
#include "setup/render.h"

using namespace vrex;

namespace {

// Every element grey on black, but BODY » DEF (listing rows 3 and 4):
// 0x9E, yellow on blue, blinking. Blue is #0000AA on the VGA; its bright
// form, light blue #5555FF, must appear nowhere.
std::string Rendered(setup::RenderFormat format) {
  screen::InitScreen();
  setup::ColorTable.fill(0x07);
  setup::ColorTable[setup::BodyDef] = 0x9E;
  setup::TargetFile.path = "target.exe";
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "(no temporary file)";
  setup::LineOutput out{fileno(file)};
  setup::RenderPreview(out, format);
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(Render, ABlinkingColourHasItsDarkBackgroundInSvgAndHtml) {
  struct Case {
    const char* name;
    setup::RenderFormat format;
    std::string row3;  // what draws listing row 3, rows counted from 1
  };
  const Case cases[] = {
      {"svg", setup::RenderFormat::Svg, "<rect x=\"0\" y=\"32\" width=\"640\" height=\"16\" fill=\"#0000AA\" stroke=\"none\"/>"},
      {"html", setup::RenderFormat::Html, "<span style=\"color:#FFFF55;background:#0000AA\">sub1:     MOV A,' '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Rendered(c.format);
    EXPECT_NE(out.find(c.row3), std::string::npos) << out;
    EXPECT_EQ(out.find("#5555FF"), std::string::npos) << "a bright background:\n" << out;
  }
}

}  // namespace
