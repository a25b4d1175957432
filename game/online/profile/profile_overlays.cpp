/*
 * Hands the scene manager a factory for each profile overlay, keyed by scene name.
 */
#include "game/online/profile/profile_overlays.h"

#include <memory>

#include "engine/backend/engine.h"
#include "game/online/client/online_services.h"
#include "game/online/profile/msg_edit_overlay.h"
#include "game/online/profile/name_input_overlay.h"
#include "game/online/profile/user_info_overlay.h"
#include "game/shell/app.h"

namespace game {

void registerProfileOverlays(App& app, online::OnlineServices& services) {
  auto& scenes = app.engine().scenes();
  // The factories run later and keep app by reference and this pointer, so both the app and the
  // client must outlive them.
  online::Client* client = &services.client();
  scenes.registerScene("nameInputOverlay", [&app, client] { return std::make_unique<NameInputOverlay>(app, *client); });
  scenes.registerScene("msgEditOverlay", [&app] { return std::make_unique<MsgEditOverlay>(app); });
  scenes.registerScene("userInfoOverlay", [&app] { return std::make_unique<UserInfoOverlay>(app); });
}

}  // namespace game
