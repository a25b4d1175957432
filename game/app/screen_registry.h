#pragma once
// The screen registry: every scene of the app under its name, menus and
// table scenes alike. It lives at the top of the stack because it names a
// scene from every folder below.

namespace game {

class App;
namespace online {
class OnlineServices;
}

// `online`: the app's online services; the main menu asks the game server
// for the player's profile and the online count, logs in with Facebook and
// shares through them. Null: the menus alone, without any of that.
// The online match, profile and promotion scenes are registered by main
// with the services they need.
void registerScreens(App& app, online::OnlineServices* online = nullptr);

}  // namespace game
