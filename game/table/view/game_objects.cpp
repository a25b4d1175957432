/*
 * Builds the table's display objects from a kind string and a set of options. The kind picks the
 * sheet sequence or image file, and decides which options apply and which name and starting flags
 * the object gets. Objects are made inside the given parent, and the caller receives a plain
 * pointer to them.
 */
#include "game/table/view/game_objects.h"

#include <memory>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/sprite.h"
#include "game/shell/asset_catalogue.h"

namespace game {

// The 8 is taken out first, so below it is solid and above it stripe: 3 is "solid", 12 is
// "stripe".
std::string ballTypeName(int index) {
  if (index == 8) return "eightBall";
  return index < 8 ? "solid" : "stripe";
}

namespace {
engine::Sprite* sheetSprite(engine::Group& parent, const std::shared_ptr<engine::ImageSheet>& sheet,
                            const std::vector<engine::SequenceDef>& seqs, const std::string& sequence) {
  auto* s = parent.make<engine::Sprite>(sheet, seqs);
  s->setSequence(sequence);
  return s;
}
}  // namespace

engine::DisplayObject* GameObjects::create(const std::string& kind, engine::Group& parent, const GameObjectOptions& o) {
  // A coordinate left unset falls back to the middle of the W_ by H_ area, separately for x and y.
  const double x = o.x.value_or(W_ / 2), y = o.y.value_or(H_ / 2);
  const auto& c = catalogue_;
  if (kind == "cue") {
    auto* s = sheetSprite(parent, c.cueSheet, c.cueSequenceData, "cue1");
    s->setAnchor(0, 0.5);  // the tip is the left end
    // The cue ignores the x, y and scale options; its place is fixed in the parent's coordinates.
    s->setPosition(6, 0);
    return s;
  }
  if (kind == "freeBall" || kind == "forbidden") {
    auto* s = sheetSprite(parent, c.gameSheet, c.gameSequenceData, kind == "freeBall" ? "freeball" : "forbidden");
    if (kind == "freeBall") s->setScale(o.scaleX, o.scaleY);
    s->setPosition(x, y);
    // Both markers start hidden, so the caller has to show them when needed.
    s->setVisible(false);
    return s;
  }
  if (kind == "cueBall" || kind == "ball") {
    const bool cue = kind == "cueBall";
    // The number selects the sequence, index 3 giving "ball3"; the cue ball ignores the index.
    auto* s = sheetSprite(parent, c.gameSheet, c.gameSequenceData,
                          cue ? std::string("ballWhite") : "ball" + std::to_string(o.index));
    s->setScale(o.scaleX, o.scaleY);
    s->setPosition(x, y);
    if (cue) {
      s->name = "cueBall";
      // Starting flags for the cue ball: not being placed, free to be put down, and not yet
      // touched.
      s->props = {{"isFindingPlace", false}, {"canPlace", true}, {"hasTouched", false}};
    } else {
      s->id = "spriteBall";
      s->index = o.index;
      s->name = ballTypeName(o.index);
      s->props = {{"active", true}, {"bullet", false}, {"hasTouched", false}};
    }
    return s;
  }
  if (kind == "tableTop" || kind == "fillBkg" || kind == "bumper") {
    const std::string file = kind == "tableTop"  ? "IMG/table1.png"
                             : kind == "fillBkg" ? "IMG/fill_bkg.png"
                                                 : "IMG/bumper" + o.type + ".png";
    auto* img = parent.make<engine::Image>(engine_.assets().image(file));
    img->setScale(o.scaleX, o.scaleY);
    // The background fill stays where make put it, even if x and y are given, and the table top
    // ignores the rotation option.
    if (kind != "fillBkg") img->setPosition(x, y);
    if (kind != "tableTop") img->setRotation(o.rotation);
    if (kind == "bumper") img->name = "bumper";
    return img;
  }
  // An unknown kind throws before anything is added to the parent.
  throw UnknownObjectKind();
}

}  // namespace game
