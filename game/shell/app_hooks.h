#pragma once
// Start-up decisions that need a platform service only through a callback:
// the network check and the device back key.
#include <functional>
#include <string_view>

#include "game/shell/globals.h"

namespace game {

struct NetworkCheckHooks {
  bool isSimulator = false;
  std::function<bool()> ping;                // the blocking connectivity probe
  std::function<void()> showNoNetworkAlert;  // NO_NETWORK_TITLE / _TEXT / _BUTTONS
};

// isNetworkAvailable: canConnect is false, then true in the simulator or when
// the probe answers; otherwise the no-network alert is shown (it does not
// block).
void isNetworkAvailable(Globals& g, const NetworkCheckHooks& hooks);

// The no-network alert's buttons: index 1 "OK" only closes it, index 2
// "Quit to set" asks the system to end the app.
void onNoNetworkAlertButton(int buttonIndex, const std::function<void()>& quitApp);

// The device back key: on a platform that has one (Android; the desktop
// delivers Escape as "back"), its release ("up") dispatches "backToPrevScene"
// and is handled (true). Every other key and the press phase are left alone.
bool handleKey(std::string_view keyName, std::string_view phase, bool platformHasBackKey,
               const std::function<void(std::string_view eventName)>& dispatch);

}  // namespace game
