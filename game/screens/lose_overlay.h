#pragma once
// `loseOverlay`: the result overlay after a lost frame.
#include "game/screens/result_overlay.h"

namespace game {

class LoseOverlay : public ResultOverlay {
 public:
  explicit LoseOverlay(App& app) : ResultOverlay(app, false) {}
};

}  // namespace game
