// The preview: a mock-up of the target program's working screen in rows
// 1-10, painted in the colour table's colours as they stand.
#pragma once

#include <cstdint>

namespace vrex::setup {

// The ItemKey of the element being edited.
extern std::int32_t ChosenKey;

// Rows 1-10 in their normal state: listing, status line, help line, no blink.
void PaintBase();
// The menu's highlight hook: normal state, then the key's elements blinking.
void PreviewElement(std::int32_t key);
// Repaints the region of ChosenKey's element without blink.
void RepaintCurrent();

}  // namespace vrex::setup
