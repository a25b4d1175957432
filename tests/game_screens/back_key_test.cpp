// The screens' back-key listener: one listener however often a screen shows,
// none once stopped or once the screen's view is gone.
#include <gtest/gtest.h>

#include <memory>

#include "game/shell/screen_kit.h"
#include "game/shell/constants.h"
#include "screens_fixture.h"

namespace {

TEST(BackKey, OneListenerUntilStoppedAndNoneAfterItsOwnerIsGone) {
  screens_test::Game g;
  auto& bus = g.engine.events();
  auto press = [&] { bus.dispatch(std::string(game::BACK_TO_PREV_SCENE_EVENT)); };
  int calls = 0;
  auto owner = std::make_shared<int>(0);
  game::BackKey key(*g.app);
  key.listen(
      [&] {
        ++calls;
        return true;
      },
      owner);
  key.listen(
      [&] {
        calls += 100;
        return true;
      },
      owner);  // already listening: kept as it was
  EXPECT_TRUE(key.listening());
  press();
  EXPECT_EQ(calls, 1);
  key.stop();
  EXPECT_FALSE(key.listening());
  press();
  EXPECT_EQ(calls, 1);
  key.stop();  // twice is harmless
  key.listen(
      [&] {
        ++calls;
        return true;
      },
      owner);
  owner.reset();
  press();
  EXPECT_EQ(calls, 1) << "the screen's view is gone";
}

}  // namespace
