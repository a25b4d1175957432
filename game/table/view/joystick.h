#pragma once
// An on-screen joystick: a ring, a knob that follows the finger within the
// ring, and the deflection read every frame by onMove. The table scenes use
// it to move the cue ball in hand.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event_bus.h"
#include "engine/core/tweens.h"
#include "engine/display/group.h"
#include "engine/display/image_sheet.h"

namespace engine {
class Engine;
}

namespace game {

class Joystick;

// Options; an empty text counts as missing, like an absent value.
struct JoystickOptions {
  std::string outerImage;             // else a white circle of outerRadius
  std::optional<double> outerRadius;  // 60
  std::optional<double> outerAlpha;   // 1
  std::string innerImage;             // else a sprite of imageSheet, else a black circle
  std::shared_ptr<engine::ImageSheet> imageSheet;
  std::vector<engine::SequenceDef> sheetData;
  std::string innerImageName;                        // the knob's sequence in imageSheet
  std::optional<double> innerRadius;                 // 24
  std::optional<double> innerAlpha;                  // 1
  std::string backgroundImage;                       // an image file, or
  std::string backgroundImageName;                   // a sequence of imageSheet
  std::optional<double> background_x, background_y;  // 0
  std::optional<double> backgroundAlpha;             // 1
  std::optional<double> ghost;                       // touch area fill alpha, 0
  std::optional<double> position_x;                  // 15
  std::optional<double> position_y;                  // stage height − 15 − the ring's height
  std::optional<double> joystickAlpha;               // 1: resting alpha of the group
  bool joystickFade = false;                         // fade back to the resting alpha after use
  std::optional<double> joystickFadeDelay;           // 2000 ms
  std::function<void(Joystick&)> onMove;             // every frame while started
};

class Joystick : public engine::Group {
 public:
  Joystick(engine::Engine& engine, const JoystickOptions& options);
  ~Joystick() override;

  void joystickStart();
  void joystickStop();
  bool started() const { return started_; }

  engine::DisplayObject* joystickOuter = nullptr;
  engine::DisplayObject* joystickInner = nullptr;
  engine::DisplayObject* joystickBackground = nullptr;
  engine::DisplayObject* joystickTouch = nullptr;
  double joyMax = 0;
  double joyCentreX = 0, joyCentreY = 0;
  // Deflection; empty ("false") while not touched.
  std::optional<double> joyX, joyY, joyVector, joyAngle;
  bool fadeEffect = false;
  double fadeEffectAlpha = 1;
  double fadeEffectDelay = 2000;
  engine::Tweens::TweenId tween = 0;

 private:
  bool onTouch(const engine::TouchEvent& e);
  void release();
  void fadeTo(double alpha, double ms, double delayMs);
  engine::Engine& engine_;
  std::function<void(Joystick&)> onMove_;
  bool started_ = false;
  int touchListener_ = 0;
  engine::EventBus::ListenerId frameListener_ = 0;
  double offX_ = 0, offY_ = 0;
  engine::DisplayObject* focusOwner_ = nullptr;
  const engine::TouchEvent* lastEvent_ = nullptr;
  int touchId_ = -1;
};

// Builds a joystick (stopped) with the options' defaults.
std::unique_ptr<Joystick> newJoystick(engine::Engine& engine, const JoystickOptions& options);

}  // namespace game
