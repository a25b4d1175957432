// Menu and mode backgrounds chosen by the screen's long-to-short pixel ratio,
// at the boundaries where a rounding or a swapped comparison would show.
#include <gtest/gtest.h>

#include "game/screens/menu_scene.h"
#include "game/screens/mode_scene.h"

namespace {

TEST(Backgrounds, ChosenByTheLongToShortPixelRatio) {
  struct Case {
    int w, h;
    const char* menu;
    const char* mode;
  };
  const Case cases[] = {
      {1136, 640, "IMG/menuBG.jpg", "IMG/modeBGWide.jpg"},      // 1.775
      {800, 480, "IMG/menuBG.jpg", "IMG/modeBGWide.jpg"},       // 1.667
      {961, 640, "IMG/menuBG.jpg", "IMG/modeBGWide.jpg"},       // just above 1.5
      {960, 640, "IMG/menuBG2.jpg", "IMG/modeBGNormal.jpg"},    // exactly 1.5
      {1400, 1000, "IMG/menuBG2.jpg", "IMG/modeBGNormal.jpg"},  // exactly 1.4
      {1399, 1000, "IMG/menuBG2.jpg", "IMG/modeBGPad.jpg"},     // just below 1.4
      {1024, 768, "IMG/menuBG2.jpg", "IMG/modeBGPad.jpg"},      // 1.333
      {640, 1136, "IMG/menuBG.jpg", "IMG/modeBGWide.jpg"},      // portrait numbers, same screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(game::menuBackgroundFor(c.w, c.h), c.menu);
    EXPECT_EQ(game::modeBackgroundFor(c.w, c.h), c.mode);
  }
}

}  // namespace
