#pragma once
// What the automation driver needs from modules it does not know: extra
// fields of the `dump` line (platform calls, sounds, bodies, saved record),
// the open alert and text field of the platform widgets and the push layer.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class AutomationHooks {
 public:
  // The dump gets a top-level field `field` with fn()'s value. Sources that
  // drain a log (calls since the last dump) should do so here.
  void addDumpSource(const std::string& field, std::function<nlohmann::json()> fn) { sources_[field] = std::move(fn); }
  void removeDumpSource(const std::string& field) { sources_.erase(field); }
  const std::map<std::string, std::function<nlohmann::json()>>& dumpSources() const { return sources_; }

  // A script command of the app's own (the words after its name). It throws
  // std::invalid_argument saying what is wrong; the driver reports that with
  // the script's line. The engine's own commands cannot be replaced.
  using Command = std::function<void(const std::vector<std::string>& args)>;
  void addCommand(const std::string& name, Command fn) { commands_[name] = std::move(fn); }
  void removeCommand(const std::string& name) { commands_.erase(name); }
  const Command* command(const std::string& name) const {
    const auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }

  // The open alert ({"title","text","buttons":[...]}) or null when none.
  std::function<nlohmann::json()> openAlert;
  // Presses the open alert's button with that label; false when no alert
  // is open or it has no such button.
  std::function<bool(const std::string& label)> pressAlertButton;
  // Types into the focused text field and submits; false when none has focus.
  std::function<bool(const std::string& text)> typeText;
  // Hands one event to the app's push layer as the push service would send
  // it; throws std::invalid_argument saying what is wrong with it. Null when
  // the app has no push service.
  std::function<void(const nlohmann::json& event)> deliverPush;

 private:
  std::map<std::string, std::function<nlohmann::json()>> sources_;
  std::map<std::string, Command> commands_;
};

}  // namespace engine
