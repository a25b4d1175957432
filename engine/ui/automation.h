#pragma once
// Lets the automation's `alert LABEL` and `type TEXT` drive the widgets and
// its dump show the open alert.

#include "engine/core/automation_hooks.h"
#include "engine/display/stage.h"
#include "engine/ui/alerts.h"
#include "engine/ui/text_field.h"

namespace engine::ui {

inline void connectAutomation(AutomationHooks& hooks, Alerts& alerts, Keyboard& keyboard) {
  hooks.openAlert = [&alerts] { return alerts.top(); };
  hooks.pressAlertButton = [&alerts](const std::string& label) { return alerts.press(label); };
  hooks.typeText = [&keyboard](const std::string& text) { return keyboard.typeText(text); };
}

// The app's alerts (on the stage's top layer) and keyboard, connected to the
// automation for as long as they live.
class Widgets {
 public:
  Widgets(Assets& assets, Stage& stage, AutomationHooks& hooks, CallLog* log = nullptr)
      : alerts(assets, stage.topLayer(), stage.width(), stage.height(), log), hooks_(hooks) {
    connectAutomation(hooks_, alerts, keyboard);
  }
  ~Widgets() {
    hooks_.openAlert = nullptr;
    hooks_.pressAlertButton = nullptr;
    hooks_.typeText = nullptr;
  }
  Widgets(const Widgets&) = delete;
  Widgets& operator=(const Widgets&) = delete;

  Keyboard keyboard;
  Alerts alerts;

 private:
  AutomationHooks& hooks_;
};

}  // namespace engine::ui
