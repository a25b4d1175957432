#pragma once
// Registers the app's scenes with the engine's scene manager under their names.

namespace game {

class App;
namespace online {
class OnlineServices;
}

// `online`: the app's online services; the main menu asks the game server
// for the player's profile and the online count, logs in with Facebook and
// shares through them. Null: the menus alone, without any of that.
void registerScreens(App& app, online::OnlineServices* online = nullptr);

// The menus of this folder alone: menuScene, modeScene, ballNumOverlay,
// storeScene, and the dump's "menus" field (defaultPracticeMode, defaultOLMode).
void registerMenuScreens(App& app, online::OnlineServices* online = nullptr);

}  // namespace game
