#pragma once
// `winOverlay`: the result overlay after a won (or, in practice, cleared) frame.
#include "game/screens/result_overlay.h"

namespace game {

class WinOverlay : public ResultOverlay {
 public:
  explicit WinOverlay(App& app) : ResultOverlay(app, true) {}
};

}  // namespace game
