#pragma once
// Registers this folder's menus with the engine's scene manager under their
// names; game/app/screen_registry.h registers every scene of the app.

namespace game {

class App;
namespace online {
class OnlineServices;
}

// The menus of this folder alone: menuScene, modeScene, ballNumOverlay,
// storeScene, and the dump's "menus" field (defaultPracticeMode, defaultOLMode).
// `online`: as for registerScreens; null leaves the menu without server calls.
void registerMenuScreens(App& app, online::OnlineServices* online = nullptr);

}  // namespace game
