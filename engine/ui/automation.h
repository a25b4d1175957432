#pragma once
// Lets the automation's `alert LABEL` and `type TEXT` drive the widgets and
// its dump show the open alert.

#include "engine/core/automation_hooks.h"
#include "engine/ui/alerts.h"
#include "engine/ui/text_field.h"

namespace engine::ui {

inline void connectAutomation(AutomationHooks& hooks, Alerts& alerts, Keyboard& keyboard) {
    hooks.openAlert = [&alerts] { return alerts.top(); };
    hooks.pressAlertButton = [&alerts](const std::string& label) { return alerts.press(label); };
    hooks.typeText = [&keyboard](const std::string& text) { return keyboard.typeText(text); };
}

}  // namespace engine::ui
