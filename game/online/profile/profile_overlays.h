#pragma once
// Registers the profile overlays: "nameInputOverlay", "msgEditOverlay" and
// "userInfoOverlay". Each is shown modally with a 300 ms fade.
namespace game {

class App;
namespace online {
class OnlineServices;
}

void registerProfileOverlays(App& app, online::OnlineServices& services);

}  // namespace game
