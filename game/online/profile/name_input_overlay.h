#pragma once
// `nameInputOverlay`: the player picks a nickname and the game server checks
// that nobody else has it. Parameter "selBall" (true on the way to an
// online frame) starts the field empty; an accepted name is saved and
// announced with "signInEvent" {selBall}.
#include <memory>
#include <string>

#include "engine/core/event_bus.h"
#include "engine/scene/scene.h"

namespace engine {
class DisplayObject;
class Group;
namespace ui {
class Spinner;
class TextField;
}  // namespace ui
}  // namespace engine

namespace game {

class App;
namespace online {
class Client;
}

// Longest nickname, in bytes.
inline constexpr std::size_t MAX_NAME_LENGTH = 10;

class NameInputOverlay : public engine::Scene {
 public:
  NameInputOverlay(App& app, online::Client& client) : app_(app), client_(client) {}

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // The "ok" button: checks the field and asks the server.
  void submit();
  // True while a name check is on its way.
  bool waiting() const { return waiting_; }

 private:
  void build(engine::Group& view);
  void close();
  void onClientEvent(const nlohmann::json& params);
  void onCheckFailed(bool answered);
  void nameTaken();
  // Spinner off, the popup touchable again.
  void backToInput();

  App& app_;
  online::Client& client_;
  engine::DisplayObject* dimmer_ = nullptr;
  engine::Group* popup_ = nullptr;
  engine::ui::TextField* field_ = nullptr;
  engine::ui::Spinner* spinner_ = nullptr;
  engine::EventBus::ListenerId listener_ = 0;
  bool selBall_ = false;
  bool waiting_ = false;
  // Answers to a request made in an earlier showing are dropped.
  std::shared_ptr<int> showing_;
};

}  // namespace game
