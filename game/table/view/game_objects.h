#pragma once
// The table's object factory: every sprite and image a table scene is built
// from, made the same way in all six table scenes. Bodies are not made here;
// the table simulation owns them and the scene keeps sprites in step.
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/display/group.h"

namespace engine {
class Engine;
}

namespace game {

struct AssetCatalogue;

struct GameObjectOptions {
  std::optional<double> x, y;  // default: the screen centre
  double scaleX = 1, scaleY = 1;
  double rotation = 0;
  int index = 1;
  std::string type = "End";  // bumper: "End" or "Side"

  static GameObjectOptions scaled(double s) {
    GameObjectOptions o;
    o.scaleX = o.scaleY = s;
    return o;
  }
  static GameObjectOptions at(double x, double y, double s) {
    GameObjectOptions o = scaled(s);
    o.x = x;
    o.y = y;
    return o;
  }
};

// A kind the factory does not know; the message is the game's own.
struct UnknownObjectKind : std::runtime_error {
  UnknownObjectKind() : std::runtime_error("ERROE: object type not found") {}
};

// Kinds: "cue", "freeBall", "forbidden", "cueBall", "ball", "tableTop",
// "fillBkg", "bumper". Returns the new object, already in `parent`. W and H
// are the content area (the default position is its centre).
class GameObjects {
 public:
  GameObjects(engine::Engine& engine, const AssetCatalogue& catalogue, double W, double H)
      : engine_(engine), catalogue_(catalogue), W_(W), H_(H) {}
  engine::DisplayObject* create(const std::string& kind, engine::Group& parent, const GameObjectOptions& o = {});

 private:
  engine::Engine& engine_;
  const AssetCatalogue& catalogue_;
  double W_, H_;
};

// "solid" (1–7), "eightBall" (8), "stripe" (9–15).
std::string ballTypeName(int index);

}  // namespace game
