#pragma once
// Registers the app's scenes with the engine's scene manager under their names.

namespace game {

class App;
namespace online {
class Client;
}

// `client`: the app's online client, which the main menu asks for the
// player's profile and the online count; null makes no server calls.
void registerScreens(App& app, online::Client* client = nullptr);

// The menus of this folder alone: menuScene, modeScene, ballNumOverlay,
// storeScene, and the dump's "menus" field (defaultPracticeMode, defaultOLMode).
void registerMenuScreens(App& app, online::Client* client = nullptr);

}  // namespace game
