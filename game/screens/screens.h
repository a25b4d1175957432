#pragma once
// Registers the app's scenes with the engine's scene manager under their names.

namespace game {

class App;

void registerScreens(App& app);

// The menus of this folder alone: menuScene, modeScene, ballNumOverlay,
// storeScene, and the dump's "menus" field (defaultPracticeMode, defaultOLMode).
void registerMenuScreens(App& app);

}  // namespace game
