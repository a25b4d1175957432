/*
 * Ties bus listeners to display objects for bulk removal, and plays two effects that remove their
 * own objects. Registering stores the listener's id in the object's props; removeAll later walks
 * the group tree, reads those ids back and takes the listeners off the bus. The burst sets a
 * current colour and emits one tweened image per palette entry, while the flash is a sprite that
 * acts on its own "ended" event.
 */
#include "game/shell/effects.h"

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/tween_props.h"

namespace game {

namespace {

constexpr const char* kBusListeners = "busListeners";

// Steps 1 and 2 of removeAll for one object.
void detachListeners(engine::EventBus& bus, engine::DisplayObject& obj) {
  auto it = obj.props.find(kBusListeners);
  if (it != obj.props.end()) {
    for (const auto& id : *it)
      if (id.is_number_integer()) bus.removeListener(id.get<int>());
    // With the id list gone, a second pass over the object does not remove the same ids again.
    obj.props.erase(it);
  }
  obj.removeAllTouchListeners();
}

}  // namespace

engine::EventBus::ListenerId addObjectListener(engine::EventBus& bus, engine::DisplayObject& obj,
                                               const std::string& eventName,
                                               std::function<bool(const nlohmann::json&)> fn) {
  const auto id = bus.addListener(eventName, std::move(fn), obj.liveness());
  // operator[] creates a missing key as null, so the first registration turns it into an array
  // before the id is appended.
  auto& ids = obj.props[kBusListeners];
  if (!ids.is_array()) ids = nlohmann::json::array();
  ids.push_back(id);
  return id;
}

engine::EventBus::ListenerId addEnterFrame(engine::EventBus& bus, engine::DisplayObject& obj,
                                           std::function<void(const nlohmann::json&)> fn) {
  return addObjectListener(bus, obj, "enterFrame", [fn = std::move(fn)](const nlohmann::json& p) {
    fn(p);
    return false;
  });
}

void removeAll(engine::EventBus& bus, engine::Group& group) {
  detachListeners(bus, group);
  for (int i = group.numChildren() - 1; i >= 0; --i) {
    engine::DisplayObject* child = group.child(i);
    if (child->isGroup())
      removeAll(bus, static_cast<engine::Group&>(*child));
    else
      detachListeners(bus, *child);
  }
}

// The colours must be drawn from random_, as the parameter has been moved from by then. This
// relies on the class declaring random_ before colors_; swapping the two members would use random_
// before it is constructed.
ExplosionEmitter::ExplosionEmitter(engine::Engine& engine, engine::Group& layer, RandomInt random,
                                   ExplosionEmitterSettings settings)
    : engine_(engine),
      layer_(layer),
      random_(std::move(random)),
      settings_(settings),
      colors_(makeExplosionColors(random_)) {
  color = colors_[0];
}

void ExplosionEmitter::emit(double x, double y) {
  if (!active) return;
  const ParticleFlight flight = planParticle(x, y, settings_, random_);
  auto* particle =
      layer_.make<engine::Image>(engine_.assets().image(settings_.texture), settings_.startSize, settings_.startSize);
  particle->setPosition(x, y);
  particle->setAlpha(settings_.initAlpha);
  particle->setRotation(flight.angle);
  particle->setFillColor(static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b));
  // Scale is relative to the size the image was made with: 4 / 12 shrinks it to a third. A start
  // size of 0 cannot be a divisor, so the scale then stays 1.
  const double shrink = settings_.startSize > 0 ? settings_.finishSize / settings_.startSize : 1;
  engine::TweenDef def;
  def.timeMs = settings_.particleDuration;
  def.easing = engine::easing::outQuad;
  def.onComplete = [particle] { particle->removeSelf(); };
  engine::tweenTo(engine_.tweens(), *particle,
                  {{engine::Prop::X, flight.endX},
                   {engine::Prop::Y, flight.endY},
                   {engine::Prop::Alpha, settings_.endAlpha},
                   {engine::Prop::XScale, shrink},
                   {engine::Prop::YScale, shrink}},
                  std::move(def));
}

void ExplosionEmitter::explosionEffect(double x, double y) {
  // emit reads the public color field, so it is set before each call; afterwards it holds the last
  // palette colour.
  for (const Rgb& c : colors_) {
    color = c;
    emit(x, y);
  }
}

engine::Sprite* showFlashEffect(engine::Group& parent, std::shared_ptr<engine::ImageSheet> flashSheet, double x,
                                double y) {
  std::vector<int> frames;
  for (int f = 1; f <= FLASH_FRAMES; ++f) frames.push_back(f);
  auto* sprite = parent.make<engine::Sprite>(std::move(flashSheet),
                                             std::vector<engine::SequenceDef>{{"explosion", frames, FLASH_TIME_MS, 1}});
  sprite->setPosition(x, y);
  sprite->setSequence("explosion");
  // The id is known only once addSpriteListener returns, yet the handler needs it, so both share
  // one int that the assignment fills in. An int captured by value would stay 0.
  auto listener = std::make_shared<int>(0);
  *listener = sprite->addSpriteListener([listener](const engine::SpriteEvent& e) {
    if (e.phase != "ended") return;
    engine::Sprite* s = e.target;
    s->setVisible(false);
    s->pause();
    s->removeSpriteListener(*listener);
    s->removeSelf();
  });
  sprite->play();
  return sprite;
}

}  // namespace game
