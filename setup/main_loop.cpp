// The main loop: the element menu drives the blinking preview, a chosen
// element opens the colour picker on its colour, Esc on the root bar leaves.

#include "setup/main_loop.h"

#include "setup/colour_table.h"
#include "setup/element_menu.h"
#include "setup/help.h"
#include "setup/picker.h"
#include "setup/preview.h"

namespace vrex::setup {

menu::MenuTree* ElementMenu = nullptr;

namespace {
// Where the picker opens, whatever the element.
constexpr int PickerColumn = 61;
constexpr int PickerRow = 14;
}  // namespace

void PrepareMainLoop() { BuildElementMenu(ElementMenu); }

LoopEnd RunMainLoop() {
  menu::HighlightHook = PreviewElement;
  menu::HelpHook = MenuHelp;
  PaintBase();
  for (;;) {
    std::uint8_t ending = 0;
    ChosenKey = menu::RunMenu(ElementMenu, ending);
    // Once the menu is out of memory every call would end at once with key 0;
    // leave as Esc does, so that the user still gets to save what was changed.
    if (ending == menu::EndingEsc || menu::MenuError) {
      PaintBase();
      return LoopEnd::Leave;
    }
    int entry = EntryOfLeafKey(ChosenKey);
    if (entry >= 0 && !PickColor(PickerColumn, PickerRow, ColorTable[entry])) {
      return LoopEnd::OutOfMemory;
    }
  }
}

}  // namespace vrex::setup
