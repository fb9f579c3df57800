// What the menu tests share: a single-line frame, a palette whose slots are all
// different, and a fixture that starts each test on a fresh screen and menu
// system and ends it with the tree freed and no block left held.
#pragma once

#include <gtest/gtest.h>

#include "menu/menu.h"
#include "screen/memory.h"

namespace menu_test {

inline constexpr menu::BoxChars kSingle = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};
inline constexpr menu::MenuPalette kPalette = {0x1F, 0x1E, 0x17, 0x70, 0x1C, 0x30, 0x01, 0x02};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::InitScreen();
    menu::ResetMenuSystem();
    screen::ResetAllocationCounts();
  }
  void TearDown() override {
    menu::FreeMenuTree(tree);
    EXPECT_EQ(screen::BlocksHeld(), 0);
  }
  menu::MenuTree* tree = nullptr;
};

}  // namespace menu_test
