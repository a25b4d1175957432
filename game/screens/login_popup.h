#pragma once
// `loginPopup`: the panel through which online play starts, part of the main
// menu's view. A close button and two large buttons: "login" ("Login with
// Facebook") and "guest" ("Register", or "Sign in as " + the saved name).
// Closed, it sits shrunk to 0.1 scale and invisible on the online button;
// it grows to the screen's centre when opened. The menu owns the dimmer and
// decides what the buttons do.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class Group;
class RoundedRect;
class Text;
}  // namespace engine

namespace game {

class App;

// The lower button's label for the saved user name (none: "Register").
std::string guestLabelFor(const std::optional<std::string>& userName);

class LoginPopup {
 public:
  struct Actions {
    std::function<void()> onClose, onLogin, onGuest;
  };

  // Builds the popup in `parent`, closed at (homeX, homeY).
  LoginPopup(App& app, engine::Group& parent, double homeX, double homeY, Actions actions);

  // Sets the lower label from the saved name ("Register" when there is
  // none), then grows to the centre of
  // the screen at full opacity in 400 ms.
  void open(const std::optional<std::string>& userName);
  // Shrinks back to 0.1 scale and opacity 0 on the home point in 300 ms,
  // then hides. Nothing when it is already closed.
  void close();
  // Closed at once, without tweens (the menu being hidden).
  void reset();

  bool isOpen() const { return open_; }
  const std::string& guestLabel() const;
  engine::Group& group() { return *group_; }
  void dumpState(nlohmann::json& out) const;

 private:
  App& app_;
  engine::Group* group_ = nullptr;
  engine::Text* guestText_ = nullptr;
  double homeX_, homeY_;
  bool open_ = false;
};

}  // namespace game
