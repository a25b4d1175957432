/*
 * Holds two start-up decisions free of platform calls: the services come in as callbacks, and an
 * empty callback is skipped.
 */
#include "game/shell/app_hooks.h"

#include "game/shell/constants.h"

namespace game {

void isNetworkAvailable(Globals& g, const NetworkCheckHooks& hooks) {
  g.canConnect = false;
  if (hooks.isSimulator) {
    // The simulator branch comes first, so the blocking probe is not run there.
    g.canConnect = true;
  } else if (hooks.ping && hooks.ping()) {
    g.canConnect = true;
  } else if (hooks.showNoNetworkAlert) {
    hooks.showNoNetworkAlert();
  }
}

void onNoNetworkAlertButton(int buttonIndex, const std::function<void()>& quitApp) {
  if (buttonIndex == 2 && quitApp) quitApp();
}

bool handleKey(std::string_view keyName, std::string_view phase, bool platformHasBackKey,
               const std::function<void(std::string_view eventName)>& dispatch) {
  // Acting on the release alone gives one event per key stroke.
  if (!platformHasBackKey || keyName != "back" || phase != "up") return false;
  if (dispatch) dispatch(BACK_TO_PREV_SCENE_EVENT);
  return true;
}

}  // namespace game
