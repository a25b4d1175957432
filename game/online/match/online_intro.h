#pragma once
// The online scene's way in: the search overlay (dark layer, "FIND AVAILABLE
// PLAYER", the waiting dots each second, the close button) and, once paired,
// the versus intro (both boards slide in with the names and avatars, "vs",
// "ready", "go", and out again). Its tweens carry the table's tag, so they
// pause with the table.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/timers.h"

namespace engine {
class DisplayObject;
class Engine;
class Group;
class Sprite;
class Text;
}  // namespace engine

namespace game {

class App;

class OnlineIntro {
 public:
  // The search overlay is built into `view` at once; `askLeave`: the close
  // button's action.
  OnlineIntro(App& app, engine::Group& view, std::string fakeName, std::function<void()> askLeave);
  // The versus boards into `view`, the opponent's label into `hud` (built
  // after the scene's own screen parts, which they cover).
  void buildVersusGroup(engine::Group& view, engine::Group& hud);
  // Lives as long as the search overlay.
  std::weak_ptr<void> liveness() const;

  // The search overlay up, its dots ticking each second; `tableLine` says
  // which table the search is for.
  void showSearch(const std::string& tableLine);
  // The overlay fades out (300 ms); `faded` runs at the end.
  void hideSearch(std::function<void()> faded);
  // One tick of the waiting dots; ticking empties them on a multiple of 7,
  // else appends one; negative refused.
  void connectAnimDisplay();
  void ticking(int count);
  void stopDotsTimer();
  const std::string& dots() const;
  int searchTicks = 0;

  // The versus intro with the opponent's name (or the stand-in's); `done`
  // runs as the boards leave, the intro's stage then "done".
  void showPlayerInfo(const std::optional<std::string>& opponent, std::function<void()> done);
  // "" before the intro, then "vs", "ready", "go", "done".
  const std::string& stage() const { return stage_; }
  // A new frame: no intro yet, the close button back.
  void reset();
  // The scene left: dots, ticks and stage cleared.
  void onHidden();
  engine::Text* opponentLabel() const { return opponentLabel_; }
  // The name on the opponent's versus board.
  std::string opponentBoardName() const;
  void dump(nlohmann::json& out) const;

 private:
  void buildSearchOverlay(engine::Group& view);
  // Each name under its avatar, shrunk to stay on the screen.
  void placeVersusNames();
  void finishIntro();

  App& app_;
  engine::Engine& engine_;
  std::string fakeName_;
  std::function<void()> askLeave_;
  std::function<void()> done_;
  engine::Group* searchOverlay_ = nullptr;
  engine::Text* dotsText_ = nullptr;
  engine::Text* tableText_ = nullptr;  // the table model the search is for
  engine::Group* versusGroup_ = nullptr;
  engine::DisplayObject* dimmer_ = nullptr;
  engine::Group* leftBoard_ = nullptr;
  engine::Group* rightBoard_ = nullptr;
  engine::Text* rightName_ = nullptr;
  engine::Text* leftName_ = nullptr;
  engine::DisplayObject* leftAvatar_ = nullptr;
  engine::DisplayObject* rightAvatar_ = nullptr;
  engine::Sprite* vs_ = nullptr;
  engine::Sprite* ready_ = nullptr;
  engine::Sprite* go_ = nullptr;
  engine::Sprite* close_ = nullptr;
  engine::Text* opponentLabel_ = nullptr;
  engine::Timers::TimerId dotsTimer_ = 0;
  std::string stage_;
  // The engine frames at which the versus intro began and ended (-1: not
  // yet), for testers: the pairing may come between two of their dumps.
  long long startFrame_ = -1, doneFrame_ = -1;
  double leftParkX_ = 0, rightParkX_ = 0;
};

}  // namespace game
