#pragma once
// Registers the overlays and the relay scene the table scenes use:
// "pauseScene", "winOverlay", "loseOverlay", "composerCanvas" and the
// strike point overlay "pointSelOverlay".
namespace game {

class App;

void registerTableScreens(App& app);

}  // namespace game
