// engine-demo: a small two-scene app showing shapes, texts, a gradient fill
// and touch buttons; runs in a window or headless with --script.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/automation/app.h"
#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"

namespace {

using namespace engine;

// A rounded button with a label; darkens while touched and acts on release.
RoundedRect* makeButton(Engine& e, Group& parent, const std::string& id, const std::string& label, double x, double y,
                        std::function<void()> onRelease) {
  // The label is a sibling of the box, not its child, so dimming the box on touch leaves the text
  // bright. It is made second so that it lies in front. Only the box carries the id and the
  // listener, and it is what the caller gets back.
  auto* b = parent.make<RoundedRect>(150, 40, 10);
  b->id = id;
  b->setPosition(x, y);
  b->setFillGradient({0.3f, 0.6f, 0.9f, 1}, {0.1f, 0.3f, 0.6f, 1});
  b->setStrokeColor(1, 1, 1, 0.8f);
  b->setStrokeWidth(2);
  auto* t = parent.make<Text>(e.assets(), TextDef{label, "", 18, 0, TextAlign::Center, {1, 1, 1, 1}});
  t->setPosition(x, y);
  // Taking the focus at Began ties the rest of the touch to this button even when the finger
  // slides off it, so the end of the touch still arrives here to restore the alpha and give the
  // focus back.
  b->addTouchListener([b, onRelease = std::move(onRelease)](const TouchEvent& ev) {
    if (ev.phase == TouchPhase::Began) {
      ev.setFocus(b);
      b->setAlpha(0.6);
    } else if (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled) {
      ev.setFocus(nullptr);
      b->setAlpha(1);
      // A release counts only inside the box, so sliding off before lifting calls the action off.
      // With the centre at x = 240 the box spans 165 to 315, and a lift at 330 does nothing.
      if (ev.phase == TouchPhase::Ended && b->containsContentPoint({ev.x, ev.y})) onRelease();
    }
    return true;
  });
  return b;
}

class DemoScene : public Scene {
 public:
  explicit DemoScene(Engine& e) : e_(e) {}
  void create(const SceneEvent& ev) override {
    Group& v = *ev.view;
    const double W = e_.stage().width(), H = e_.stage().height();
    auto* bg = v.make<RectShape>(W, H);
    bg->setPosition(W / 2, H / 2);
    bg->setFillGradient({0.05f, 0.35f, 0.15f, 1}, {0.0f, 0.15f, 0.05f, 1});
    auto* title = v.make<Text>(e_.assets(), TextDef{"Engine demo", "", 32, 0, TextAlign::Left, {1, 1, 1, 1}});
    title->setPosition(W / 2, 40);
    title->setFillGradient({1, 1, 0.6f, 1}, {1, 0.6f, 0.1f, 1});
    auto* ring = v.make<Circle>(30);
    ring->setPosition(80, H / 2);
    ring->setFillColor(0.9f, 0.9f, 0.9f);
    ring->setStrokeColor(0, 0, 0);
    ring->setStrokeWidth(3);
    spinner_ = v.make<RectShape>(40, 40);
    spinner_->setPosition(W - 80, H / 2);
    spinner_->setFillColor(0.9f, 0.2f, 0.2f);
    auto* line = v.make<Line>(Point{40, H - 40}, Point{W - 40, H - 40});
    line->setStrokeColor(1, 1, 1, 0.5f);
    line->setStrokeWidth(2);
    counter_ = v.make<Text>(e_.assets(), TextDef{"taps: 0", "", 16, 0, TextAlign::Left, {1, 1, 1, 1}});
    // The tap button is 40 high and centred on H / 2, so its lower edge is at H / 2 + 20; the
    // counter's centre sits 18 units under that.
    counter_->setPosition(W / 2, H / 2 + 38);
    makeButton(e_, v, "tapButton", "Tap me", W / 2, H / 2, [this] {
      ++taps_;
      counter_->setText("taps: " + std::to_string(taps_));
    });
    makeButton(e_, v, "nextButton", "Next scene", W / 2, H - 80, [this] {
      GotoOptions o;
      o.effect = Effect::SlideLeft;
      o.timeMs = 400;
      e_.scenes().gotoScene("secondScene", o);
    });
    // The mask picture is optional: without it the scene simply leaves this square out, and the
    // sprite sheet below is treated the same way.
    if (std::filesystem::exists(e_.assets().resolve("IMG/circlemask.png"))) {
      // A gradient square seen through a round luminance mask.
      auto* masked = v.make<RectShape>(60, 60);
      masked->setPosition(W - 80, H / 2 + 70);
      masked->setFillGradient({1, 0.9f, 0.2f, 1}, {0.9f, 0.2f, 0.6f, 1});
      masked->setMask(e_.assets().mask("IMG/circlemask.png"));
      const double side = masked->maskRect().width;
      // Fits the mask to the 60-unit square: a mask 120 wide is scaled by 60 / 120 = 0.5. The
      // width sets both axes, so the picture is taken to be square. A zero width would divide by
      // zero and is skipped.
      if (side > 0) masked->setMaskScaleX(60 / side), masked->setMaskScaleY(60 / side);
      masked->setRotation(30);
    }
    if (std::filesystem::exists(e_.assets().resolve("buttonSheet.json"))) {
      auto* s = v.make<Sprite>(e_.assets().sheet("buttonSheet.json"));
      s->setPosition(W - 80, 60);
    }
  }
  void show(const SceneEvent& ev) override {
    if (ev.phase != ScenePhase::Did) return;
    TweenDef d;
    d.timeMs = 2000;
    // A cancelled spin can leave the square at any angle, so each showing starts again from 0 and
    // makes one full turn in 2000 ms.
    spinner_->setRotation(0);
    spin_ = tweenTo(e_.tweens(), *spinner_, {{Prop::Rotation, 360}}, d);
  }
  void hide(const SceneEvent& ev) override {
    // Stops the spin as the scene starts to leave, so the tween does not go on changing a square
    // that is no longer shown.
    if (ev.phase == ScenePhase::Will) e_.tweens().cancel(spin_);
  }
  void dumpState(nlohmann::json& out) const override { out["taps"] = taps_; }

 private:
  Engine& e_;
  RectShape* spinner_ = nullptr;
  Text* counter_ = nullptr;
  int taps_ = 0;
  Tweens::TweenId spin_ = 0;
};

class SecondScene : public Scene {
 public:
  explicit SecondScene(Engine& e) : e_(e) {}
  void create(const SceneEvent& ev) override {
    Group& v = *ev.view;
    const double W = e_.stage().width(), H = e_.stage().height();
    auto* bg = v.make<RectShape>(W, H);
    bg->setPosition(W / 2, H / 2);
    bg->setFillColor(0.1f, 0.1f, 0.3f);
    auto* t = v.make<Text>(e_.assets(), TextDef{"Second scene: press back to return, or the button below",
                                                "",
                                                16,
                                                W - 80,
                                                TextAlign::Center,
                                                {1, 1, 1, 1}});
    t->setPosition(W / 2, H / 3);
    makeButton(e_, v, "backButton", "Back", W / 2, H - 80, [this] { goBack(); });
  }
  void show(const SceneEvent& ev) override {
    if (ev.phase == ScenePhase::Did)
      key_ = e_.events().addListener("key", [this](const nlohmann::json& p) {
        // One key press arrives as a down and an up event, and only the up of "back" changes the
        // scene. Missing fields read as "" and so do not match. True tells the bus that the key
        // was handled; other keys get false.
        if (p.value("keyName", "") == "back" && p.value("phase", "") == "up") {
          goBack();
          return true;
        }
        return false;
      });
  }
  void hide(const SceneEvent& ev) override {
    // The listener holds a pointer to this scene, so it must not outlive it, and the back key
    // should act only while this scene is up.
    if (ev.phase == ScenePhase::Will) e_.events().removeListener(key_);
  }

 private:
  void goBack() {
    GotoOptions o;
    o.effect = Effect::Fade;
    o.timeMs = 300;
    e_.scenes().gotoScene("demoScene", o);
  }
  Engine& e_;
  EventBus::ListenerId key_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  return engine::runApp(
      argc, argv,
      [](Engine& e) {
        e.stage().setBackground({0, 0, 0, 1});
        e.scenes().registerScene("demoScene", [&e] { return std::make_unique<DemoScene>(e); });
        e.scenes().registerScene("secondScene", [&e] { return std::make_unique<SecondScene>(e); });
        // Comes after both registrations, because going to a name that is not registered throws
        // UnknownScene.
        e.scenes().gotoScene("demoScene");
      },
      "engine demo");
}
