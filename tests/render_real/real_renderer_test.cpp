// Screens drawn by the window's real renderer (OpenGL under a virtual X
// server) against the software reference renderer's picture of the same
// frame. The suite's other tests see only the reference; faults of the real
// renderer (a mask cut along a diagonal, a lost layer) show only here. A
// screen that differs fails with both pictures and their difference saved
// in the output directory.
#include "real_window.h"

namespace {

using namespace real_renderer;

struct Size {
  int w, h;
};
const Size kSizes[] = {{1136, 640}, {1024, 768}};

class RealRenderer : public ::testing::TestWithParam<Size> {};

TEST_P(RealRenderer, DrawsTheWindowWithOpenGl) {
  Window win(GetParam().w, GetParam().h);
  EXPECT_EQ(win.dump()["renderer"], "opengl");
}

TEST_P(RealRenderer, MenuWithItsToolColumnOpen) {
  Window win(GetParam().w, GetParam().h);
  win.run("wait 1000");
  win.run("press setting");
  win.run("wait 1000");
  win.expectSameOnBoth("menu-tools");
}

// The lessons in turn, each with its spotlight, and the guided strike
// point screen on the way.
TEST_P(RealRenderer, EveryTutorialLesson) {
  Window win(GetParam().w, GetParam().h);
  win.run("wait 500");
  win.run("press tutScene");
  win.run("wait 1500");
  ASSERT_EQ(win.engine.scenes().currentSceneName(), "tutorialScene");
  auto step = [&win] { return win.state()["tutorialStep"].get<std::string>(); };
  EXPECT_EQ(step(), "messageBtn");
  win.expectSameOnBoth("lesson1");

  const json l = win.state()["layout"]["messageList"];
  win.run("press messageBtn");
  win.run("wait 400");
  win.run("tap " + std::to_string(l["x"].get<double>() + 40) + " " + std::to_string(l["y"].get<double>() + 12));
  win.run("wait 600");
  EXPECT_EQ(step(), "hint");
  win.expectSameOnBoth("lesson2");

  win.run("press hint");
  win.run("wait 600");
  EXPECT_EQ(step(), "dragStick");
  win.expectSameOnBoth("lesson3");

  // Aim the cue ball at the ghost ball that sends the red into the top left
  // pocket (a little beside it: the balls' friction throws the red).
  json st = win.state();
  const double cx = st["balls"][0]["x"], cy = st["balls"][0]["y"];
  const double rx = st["balls"][1]["x"], ry = st["balls"][1]["y"];
  const double px = st["layout"]["pockets"][0][0], py = st["layout"]["pockets"][0][1];
  const double span = st["layout"]["ballDiameter"];
  const double d = std::hypot(rx - px, ry - py);
  const double gx = rx + (rx - px) / d * span, gy = ry + (ry - py) / d * span;
  const double a = std::atan2(gy - cy, gx - cx) + 0.4 * M_PI / 180;
  win.touch("began", cx + 50, cy + 20);
  for (int i = 1; i <= 6; ++i)
    win.touch("moved", cx + 50 + (-std::cos(a) * 60 - 50) * i / 6, cy + 20 + (-std::sin(a) * 60 - 20) * i / 6);
  win.touch("ended", cx - std::cos(a) * 60, cy - std::sin(a) * 60);
  win.run("wait 600");
  EXPECT_EQ(step(), "leftRotate");
  win.expectSameOnBoth("lesson4");

  win.run("press leftRotate");
  win.run("wait 600");
  EXPECT_EQ(step(), "rightRotate");
  win.expectSameOnBoth("lesson5");

  win.run("press rightRotate");
  win.run("wait 600");
  EXPECT_EQ(step(), "contactPoint");
  win.expectSameOnBoth("lesson6");

  win.run("press contactPoint");
  win.run("wait 600");
  EXPECT_EQ(win.engine.scenes().overlayName(), "pointSelOverlay");
  win.expectSameOnBoth("strike-point-guide");

  win.run("press whitepool");
  win.run("press ok");
  win.run("wait 800");
  EXPECT_EQ(step(), "powerSlider");
  win.expectSameOnBoth("lesson7");

  const json s = win.state()["layout"]["slider"];
  const double left = s["left"], width = s["width"], y = s["y"];
  win.touch("began", left + 2, y);
  win.touch("moved", left + width * 0.6, y);
  win.touch("ended", left + width * 0.6, y);
  for (int t = 0; t < 30000 && step() != "joystick"; t += 250) win.run("wait 250");
  win.run("wait 600");
  EXPECT_EQ(step(), "joystick") << "the lesson 7 shot did not pot the red ball";
  win.expectSameOnBoth("lesson8");
}

TEST_P(RealRenderer, LevelCompleteWithItsStarsAndParticles) {
  Window win(GetParam().w, GetParam().h);
  win.go("statisticsScene", 1100);
  win.expectSameOnBoth("level-complete-star-entering");
  win.run("wait 2500");
  win.expectSameOnBoth("level-complete");
}

TEST_P(RealRenderer, FullPowerBreakWithItsBurst) {
  Window win(GetParam().w, GetParam().h);
  win.go("practiceScene");
  win.expectSameOnBoth("practice-table");
  engine::DisplayObject* slider = findObject(win.engine.stage().root(), "powerSlider");
  ASSERT_NE(slider, nullptr);
  const engine::Rect b = slider->contentBounds();
  win.touch("began", b.x + 2, b.y + b.height / 2);
  win.touch("moved", b.x + b.width / 2, b.y + b.height / 2);
  win.touch("ended", b.x + b.width, b.y + b.height / 2);
  win.run("wait 250");
  // The effects layer lies just under the top layer.
  engine::Group& root = win.engine.stage().root();
  auto* effects = static_cast<engine::Group*>(root.child(root.indexOf(&win.engine.stage().topLayer()) - 1));
  EXPECT_EQ(effects->numChildren(), 20) << "no burst: the strike was not at full power";
  win.expectSameOnBoth("break-burst");
}

TEST_P(RealRenderer, PauseWinAndLoseOverTheTable) {
  Window win(GetParam().w, GetParam().h);
  win.go("practiceScene");
  win.run("press pause");
  win.run("wait 800");
  EXPECT_EQ(win.engine.scenes().overlayName(), "pauseScene");
  win.expectSameOnBoth("pause");
  win.engine.scenes().hideOverlay();
  win.go("gameScene");
  win.engine.scenes().showOverlay("winOverlay");
  win.run("wait 800");
  win.expectSameOnBoth("win");
  win.engine.scenes().hideOverlay();
  win.run("wait 500");
  win.engine.scenes().showOverlay("loseOverlay");
  win.run("wait 800");
  win.expectSameOnBoth("lose");
}

INSTANTIATE_TEST_SUITE_P(Screens, RealRenderer, ::testing::ValuesIn(kSizes), [](const auto& info) {
  return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
});

}  // namespace
