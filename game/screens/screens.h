#pragma once
// Registers the app's scenes with the engine's scene manager under their names.

namespace game {

class App;

void registerScreens(App& app);

}  // namespace game
