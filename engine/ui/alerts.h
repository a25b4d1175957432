#pragma once
// Modal alerts drawn on the stage's top layer: a dimmer that swallows every
// touch, a panel with title, text and a row of buttons. Pressing a button
// closes the alert and calls back with the button's index (1-based); a
// cancelled alert calls back with 0.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/display/group.h"

namespace engine {
class Assets;
class CallLog;
}  // namespace engine

namespace engine::ui {

class Alerts {
 public:
  using Callback = std::function<void(int buttonIndex)>;
  using AlertId = int;

  // layer: where alerts are drawn (the stage's top layer), covering a
  // contentW x contentH area. The log, when given, records each alert.
  Alerts(Assets& assets, Group& layer, double contentW, double contentH, CallLog* log = nullptr);
  ~Alerts();

  AlertId show(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
               Callback onDone = nullptr);
  // Closes it without a button; the callback gets 0.
  void cancel(AlertId id);

  bool isOpen() const { return !open_.empty(); }
  std::size_t openCount() const { return open_.size(); }
  // The topmost alert as {"title","text","buttons"}, or null.
  nlohmann::json top() const;
  // Presses the topmost alert's button: by label, or by 1-based index.
  bool press(const std::string& label);
  bool pressIndex(int index);
  // Group of the topmost alert (for tests that touch it), or null.
  Group* topView() const { return open_.empty() ? nullptr : open_.back().view; }

 private:
  struct Open {
    AlertId id;
    std::string title, text;
    std::vector<std::string> buttons;
    Group* view;
    Watch alive;
    Callback onDone;
  };
  void close(AlertId id, int index);

  Assets& assets_;
  Group& layer_;
  double w_, h_;
  CallLog* log_;
  std::vector<Open> open_;
  AlertId next_ = 1;
};

}  // namespace engine::ui
