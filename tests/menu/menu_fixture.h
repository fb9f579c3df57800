// What the menu tests share: a single-line frame, a palette whose slots are all
// different, and a fixture that starts each test on a fresh screen and menu
// system and ends it with the tree freed and no block left held.
#pragma once

#include <gtest/gtest.h>

#include "menu/menu.h"
#include "screen/memory.h"

namespace menu_test {

inline constexpr vrex::menu::BoxChars kSingle = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};
inline constexpr vrex::menu::MenuPalette kPalette = {0x1F, 0x1E, 0x17, 0x70, 0x1C, 0x30, 0x01, 0x02};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrex::screen::InitScreen();
    vrex::menu::ResetMenuSystem();
    vrex::screen::ResetAllocationCounts();
  }
  void TearDown() override {
    vrex::menu::FreeMenuTree(tree);
    EXPECT_EQ(vrex::screen::BlocksHeld(), 0);
  }
  vrex::menu::MenuTree* tree = nullptr;
};

}  // namespace menu_test
