// The colour picker: a 16 x 8 palette pop-up on which the entry of the
// element being edited takes the colour under the cursor.
#pragma once

#include "screen/text_screen.h"

namespace vrex::setup {

// Edits entry on the palette pop-up at (col, row). False when the pop-up
// could not be made (no memory): the entry is then unchanged.
bool PickColor(int col, int row, screen::TextAttribute& entry);

}  // namespace vrex::setup
