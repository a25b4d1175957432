/*
 * Runs scene changes, overlays and touches through a real Engine and checks the exact sequence of
 * lifecycle calls. Scenes are registered as factories and built when first needed; the test scenes
 * append each phase to a log owned by the fixture. Changes without an effect finish inside the
 * call, while those with one need frames to be run before their "did" phases appear. The last test
 * covers the order in which an Engine tears down what it holds.
 */
#include "engine/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"

using namespace engine;

namespace {

// Records every phase it goes through into a shared log.
class LoggingScene : public Scene {
 public:
  // The log is held by reference, so entries from several scenes land in one list in the order
  // they happened.
  LoggingScene(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void create(const SceneEvent& e) override { log_.push_back(name_ + ".create" + param(e) + over(e)); }
  void show(const SceneEvent& e) override { log_.push_back(name_ + ".show." + toString(e.phase) + param(e) + over(e)); }
  void hide(const SceneEvent& e) override { log_.push_back(name_ + ".hide." + toString(e.phase) + over(e)); }
  void destroy(const SceneEvent&) override { log_.push_back(name_ + ".destroy"); }

 private:
  // Overlays are told the scene they are shown over.
  static std::string over(const SceneEvent& e) { return e.parent.empty() ? "" : "@" + e.parent; }
  // Params without a "level" add nothing to the entry, so plain transitions log just the phase.
  static std::string param(const SceneEvent& e) {
    return e.params.contains("level") ? "(" + std::to_string(e.params["level"].get<int>()) + ")" : "";
  }
  std::string name_;
  std::vector<std::string>& log_;
};

struct Fixture {
  Engine engine{EngineConfig{}};
  std::vector<std::string> log;
  Fixture() {
    // The factory runs later, at the first visit to the scene. Capturing the bare pointer n is
    // enough because it points to a string literal, which lives as long as the program.
    for (const char* n : {"menuScene", "gameScene", "pauseScene"})
      engine.scenes().registerScene(n, [this, n] { return std::make_unique<LoggingScene>(n, log); });
  }
  SceneManager& sm() { return engine.scenes(); }
};

}  // namespace

TEST(Scenes, PhaseOrderAcrossATransitionAndAnOverlay) {
  Fixture f;
  ASSERT_TRUE(f.sm().gotoScene("menuScene"));
  GotoOptions fade;
  fade.effect = Effect::Fade;
  fade.timeMs = 400;
  fade.params = {{"level", 3}};
  ASSERT_TRUE(f.sm().gotoScene("gameScene", fade));
  EXPECT_TRUE(f.sm().inTransition());
  // The "did" phases wait for the transition.
  EXPECT_EQ(f.log, (std::vector<std::string>{"menuScene.create", "menuScene.show.will", "menuScene.show.did",
                                             "menuScene.hide.will", "gameScene.create(3)", "gameScene.show.will(3)"}));
  // Longer than the 400 ms fade, so the pending "did" phases have been delivered by now.
  f.engine.runFrames(30);  // 500 ms
  EXPECT_FALSE(f.sm().inTransition());
  f.log.clear();

  OverlayOptions ov;
  ov.effect = Effect::Fade;
  ov.timeMs = 300;
  ASSERT_TRUE(f.sm().showOverlay("pauseScene", ov));
  // 20 frames are about 333 ms, enough for the 300 ms fade.
  f.engine.runFrames(20);
  EXPECT_EQ(f.sm().overlayName(), "pauseScene");
  ASSERT_TRUE(f.sm().hideOverlay(Effect::Fade, 300));
  f.engine.runFrames(20);
  EXPECT_EQ(f.sm().overlayName(), "");
  // Back to the menu: created once, so only shown again.
  ASSERT_TRUE(f.sm().gotoScene("menuScene"));
  // The last change has no effect, so all four of its phases are logged without running a frame.
  // The old scene's "will" and "did" each come before the matching phase of the new one.
  EXPECT_EQ(f.log, (std::vector<std::string>{"pauseScene.create@gameScene", "pauseScene.show.will@gameScene",
                                             "pauseScene.show.did@gameScene", "pauseScene.hide.will@gameScene",
                                             "pauseScene.hide.did@gameScene", "gameScene.hide.will",
                                             "menuScene.show.will", "gameScene.hide.did", "menuScene.show.did"}));
  f.log.clear();
  EXPECT_FALSE(f.sm().removeScene("menuScene"));  // the current one stays
  EXPECT_TRUE(f.sm().removeScene("gameScene"));
  EXPECT_EQ(f.log, std::vector<std::string>{"gameScene.destroy"});
}

TEST(Scenes, GoingToTheSceneAlreadyShownIsRefused) {
  Fixture f;
  ASSERT_TRUE(f.sm().gotoScene("menuScene"));
  f.log.clear();
  EXPECT_FALSE(f.sm().gotoScene("menuScene"));
  // Also while a transition to it runs.
  GotoOptions slide;
  slide.effect = Effect::SlideLeft;
  ASSERT_TRUE(f.sm().gotoScene("gameScene", slide));
  // The target of a running transition already counts as the scene shown, so a second request for
  // it returns false and adds nothing to the log.
  EXPECT_FALSE(f.sm().gotoScene("gameScene"));
  f.engine.runFrames(60);
  EXPECT_EQ(f.sm().currentSceneName(), "gameScene");
  EXPECT_EQ(f.sm().previousSceneName(), "menuScene");
  EXPECT_EQ(f.log, (std::vector<std::string>{"menuScene.hide.will", "gameScene.create", "gameScene.show.will",
                                             "menuScene.hide.did", "gameScene.show.did"}));
  // An unregistered name is an exception, unlike the refusal above, which is a false return.
  EXPECT_THROW(f.sm().gotoScene("noSuchScene"), UnknownScene);
  try {
    f.sm().gotoScene("noSuchScene");
  } catch (const UnknownScene& e) {
    EXPECT_NE(std::string(e.what()).find("noSuchScene"), std::string::npos);
  }
}

TEST(Scenes, ModalOverlaySwallowsTouchesBelowAndANonModalOneDoesNot) {
  for (bool modal : {true, false}) {
    Fixture f;
    f.sm().gotoScene("menuScene");
    int below = 0;
    auto* button = f.sm().currentScene()->view()->make<RectShape>(100, 100);
    button->setPosition(100, 100);
    // The comma expression counts the touch and then returns true to mark it handled.
    button->addTouchListener([&](const TouchEvent&) { return ++below, true; });
    OverlayOptions o;
    o.isModal = modal;
    f.sm().showOverlay("pauseScene", o);
    f.engine.queueTouch(TouchPhase::Began, 0, 100, 100);
    f.engine.runFrame();
    // The button lies under the touch point in both rounds, so the difference comes from isModal
    // alone.
    EXPECT_EQ(below, modal ? 0 : 1) << "modal " << modal;
    f.sm().hideOverlay();
    // Uses a new touch id because touch 0 has begun and was never ended.
    f.engine.queueTouch(TouchPhase::Began, 1, 100, 100);
    f.engine.runFrame();
    // One more hit than before in both cases: 0 becomes 1 after the modal overlay, 1 becomes 2
    // after the other.
    EXPECT_EQ(below, modal ? 1 : 2) << "after hiding, modal " << modal;
  }
}

TEST(Scenes, TouchesAreBlockedDuringATransition) {
  Fixture f;
  f.sm().gotoScene("menuScene");
  int hits = 0;
  auto* r = f.sm().scene("menuScene")->view()->make<RectShape>(1000, 1000);
  r->addTouchListener([&](const TouchEvent&) { return ++hits, true; });
  GotoOptions o;
  o.effect = Effect::CrossFade;
  o.timeMs = 500;
  f.sm().gotoScene("gameScene", o);
  f.engine.queueTouch(TouchPhase::Began, 0, 10, 10);
  // One frame is about 17 ms of the 500 ms cross-fade, so the touch is delivered while the
  // transition still runs.
  f.engine.runFrame();
  EXPECT_EQ(hits, 0);
}

TEST(Engine, AdoptedObjectsDieAfterTheScenesAndBeforeTheStage) {
  std::vector<std::string> order;
  struct Tracer {
    std::vector<std::string>& log;
    std::string name;
    engine::Stage* stage;
    // Reads the stage from inside the destructor, which works only while the stage still exists.
    // Adopted objects may therefore use it while they are being destroyed.
    ~Tracer() { log.push_back(name + (stage && stage->root().numChildren() > 0 ? " (stage alive)" : "")); }
  };
  struct TracedScene : Scene {
    std::vector<std::string>& log;
    explicit TracedScene(std::vector<std::string>& l) : log(l) {}
    ~TracedScene() override { log.push_back("scene"); }
  };
  {
    // The inner block ends the engine's life before the check, while order, declared outside, is
    // still there to receive the entries.
    Engine e{EngineConfig{}};
    e.scenes().registerScene("s", [&] { return std::make_unique<TracedScene>(order); });
    e.scenes().gotoScene("s");
    // make_shared initialises this aggregate with parentheses, which needs C++20.
    e.adopt(std::make_shared<Tracer>(order, "first", &e.stage()));
    e.adopt(std::make_shared<Tracer>(order, "second", &e.stage()));
  }
  // Adopted objects go in reverse order of adoption, so a later one can still rely on an earlier
  // one.
  EXPECT_EQ(order, (std::vector<std::string>{"scene", "second (stage alive)", "first (stage alive)"}));
}
