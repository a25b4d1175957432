#pragma once
// The shared effects and the listener clean-up every scene uses: the burst of
// 20 coloured particles, the flash animation, and removeAll for scene teardown.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/display/group.h"
#include "engine/display/image_sheet.h"
#include "game/shell/common.h"

namespace engine {
class Engine;
class Sprite;
}  // namespace engine

namespace game {

// App-wide listeners that belong to a display object: added here, they are
// remembered on the object (props "busListeners") so removeAll can take them
// off the bus again. The bus also drops them once the object is freed.
engine::EventBus::ListenerId addObjectListener(engine::EventBus& bus, engine::DisplayObject& obj,
                                               const std::string& eventName,
                                               std::function<bool(const nlohmann::json&)> fn);
// The object's per-frame handler ("enterFrame").
engine::EventBus::ListenerId addEnterFrame(engine::EventBus& bus, engine::DisplayObject& obj,
                                           std::function<void(const nlohmann::json&)> fn);

// Detaches every listener of the group and of everything inside it, children
// last to first: the app-wide listeners added with addObjectListener (the
// per-frame handler among them) and the objects' own touch listeners. The
// objects themselves stay; the scene manager frees them.
void removeAll(engine::EventBus& bus, engine::Group& group);

// The burst emitter, built once per run with its 20 colours.
class ExplosionEmitter {
 public:
  // `layer` receives the particles; colours and flights come from `random`.
  ExplosionEmitter(engine::Engine& engine, engine::Group& layer, RandomInt random,
                   ExplosionEmitterSettings settings = {});

  const ExplosionEmitterSettings& settings() const { return settings_; }
  const std::array<Rgb, EXPLOSION_PARTICLES>& colors() const { return colors_; }
  bool active = true;  // emit does nothing while false
  Rgb color;           // colour of the next particle

  // One particle at (x, y): the settings' picture in the current colour,
  // flying out for particleDuration ms, shrinking to finishSize and fading
  // to endAlpha, then removed.
  void emit(double x, double y);
  // 20 particles from (x, y), one in each colour, in order.
  void explosionEffect(double x, double y);

 private:
  engine::Engine& engine_;
  engine::Group& layer_;
  RandomInt random_;
  ExplosionEmitterSettings settings_;
  std::array<Rgb, EXPLOSION_PARTICLES> colors_;
};

// The flash animation's sequence: frames 1 to 30 in 600 ms, once.
inline constexpr int FLASH_FRAMES = 30;
inline constexpr double FLASH_TIME_MS = 600;

// Plays the flash once at (x, y) in `parent`; the sprite hides, pauses, drops
// its listener and removes itself when the animation ends. Returns it (valid
// until then).
engine::Sprite* showFlashEffect(engine::Group& parent, std::shared_ptr<engine::ImageSheet> flashSheet, double x,
                                double y);

}  // namespace game
