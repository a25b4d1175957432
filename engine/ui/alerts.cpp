/*
 * Builds alerts out of display objects and keeps the open ones in open_, newest last, which is the
 * one that top(), press() and pressIndex() work on. show() sizes the panel from its texts and
 * gives each button a closure holding the alert's id and the button's index. A touch, a press from
 * code and cancel() all end in close(), which takes the alert off the list and the layer before it
 * calls back.
 */
#include "engine/ui/alerts.h"

#include <algorithm>

#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "engine/platform/call_log.h"
#include "engine/ui/button.h"

namespace engine::ui {

namespace {

constexpr Color kDim{0, 0, 0, 0.45f};
constexpr Color kPanel{0.96f, 0.96f, 0.96f, 0.97f};
constexpr Color kButton{0.88f, 0.88f, 0.9f, 1};
constexpr Color kButtonDown{0.6f, 0.6f, 0.65f, 1};
constexpr Color kInk{0.1f, 0.1f, 0.12f, 1};
constexpr Color kAction{0.0f, 0.38f, 0.85f, 1};

}  // namespace

Alerts::Alerts(Assets& assets, Group& layer, double contentW, double contentH, CallLog* log)
    : assets_(assets), layer_(layer), w_(contentW), h_(contentH), log_(log) {}

// A view may already have gone with its layer's contents, so the watch is asked before the pointer
// is used. Callbacks of alerts still open are not run.
Alerts::~Alerts() {
  for (Open& o : open_)
    if (!o.alive.expired()) layer_.remove(o.view);
}

Alerts::AlertId Alerts::show(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                             Callback onDone) {
  // Ids count up from 1, so a late close() for an alert that has gone finds nothing and does no
  // harm.
  const AlertId id = next_++;
  if (log_) log_->record("native", "showAlert", {{"title", title}, {"text", text}, {"buttons", buttons}});

  Group* view = layer_.make<Group>();
  view->name = "alert";

  // Swallows every touch below the alert.
  auto* dim = view->make<RectShape>(w_, h_);
  dim->setAnchor(0, 0);
  dim->setFillColor(kDim);
  dim->addTouchListener([](const TouchEvent&) { return true; });

  // A width of 320 gives a panel of 256, while 480 would give 384 and is held at 300.
  const double panelW = std::min(300.0, w_ * 0.8);
  const double pad = 12, buttonH = 30;
  // Both texts are made before the panel because their heights decide its size. The unique_ptrs
  // own them until they are added to the view; an empty body is never added and is freed on
  // return.
  auto* titleText = new Text(assets_, TextDef{title, "", 15, panelW - 2 * pad, TextAlign::Center, kInk});
  auto* bodyText = new Text(assets_, TextDef{text, "", 12, panelW - 2 * pad, TextAlign::Center, kInk});
  std::unique_ptr<Text> t1(titleText), t2(bodyText);
  // With a title 18 high, a body 30 high and buttons this is 12 + 18 + 6 + 30 + 12 + 30 + 12 =
  // 120; without buttons it is 78.
  const double panelH = pad + titleText->height() + (text.empty() ? 0 : 6 + bodyText->height()) + pad +
                        (buttons.empty() ? 0 : buttonH + pad);
  const double left = (w_ - panelW) / 2, top = (h_ - panelH) / 2;

  auto* panel = view->make<RoundedRect>(panelW, panelH, 10);
  panel->setAnchor(0, 0);
  panel->setPosition(left, top);
  panel->setFillColor(kPanel);

  titleText->setAnchor(0.5, 0);
  titleText->setPosition(w_ / 2, top + pad);
  const double titleBottom = top + pad + titleText->height();
  view->add(std::move(t1));
  if (!text.empty()) {
    bodyText->setAnchor(0.5, 0);
    bodyText->setPosition(w_ / 2, titleBottom + 6);
    view->add(std::move(t2));
  }

  const int n = static_cast<int>(buttons.size());
  const double gap = 8;
  // Two buttons in a panel of 256 get (256 - 24 - 8) / 2 = 112 each, and the second starts 120
  // after the first. The test avoids dividing by zero when there are none.
  const double bw = n > 0 ? (panelW - 2 * pad - gap * (n - 1)) / n : 0;
  for (int i = 0; i < n; ++i) {
    Group* b = view->make<Group>();
    b->id = buttons[static_cast<std::size_t>(i)];
    auto* face = b->make<RoundedRect>(bw, buttonH, 6);
    face->setAnchor(0, 0);
    face->setFillColor(kButton);
    face->id = b->id;  // what `press ID` and the dump name it by
    auto* label =
        b->make<Text>(assets_, TextDef{buttons[static_cast<std::size_t>(i)], "", 13, 0, TextAlign::Center, kAction});
    label->setPosition(bw / 2, buttonH / 2);
    b->setPosition(left + pad + i * (bw + gap), top + panelH - pad - buttonH);
    // Starts at 1 because 0 tells the callback that the alert was cancelled.
    const int index = i + 1;
    makePressable(
        *face, [face](bool down) { face->setFillColor(down ? kButtonDown : kButton); },
        [this, id, index] { close(id, index); });
  }

  open_.push_back(Open{id, title, text, buttons, view, Watch(view->liveness()), std::move(onDone)});
  return id;
}

void Alerts::close(AlertId id, int index) {
  auto it = std::find_if(open_.begin(), open_.end(), [id](const Open& o) { return o.id == id; });
  if (it == open_.end()) return;
  // Taken out of open_ before the callback, which may show or close alerts itself and so change
  // the vector.
  Open o = std::move(*it);
  open_.erase(it);
  // A cancelled alert is logged with an empty button, since index - 1 would fall outside the list.
  if (log_)
    log_->record("native", "alertClosed",
                 {{"title", o.title},
                  {"index", index},
                  {"button", index > 0 ? o.buttons[static_cast<std::size_t>(index - 1)] : ""}});
  // Safe from the button's own touch listener: dispatch checks liveness.
  if (!o.alive.expired()) layer_.remove(o.view);
  if (o.onDone) o.onDone(index);  // may open another alert
}

void Alerts::cancel(AlertId id) { close(id, 0); }

nlohmann::json Alerts::top() const {
  if (open_.empty()) return nullptr;
  const Open& o = open_.back();
  return {{"title", o.title}, {"text", o.text}, {"buttons", o.buttons}};
}

// Skips the touch handling and closes directly. When two buttons share a label, the first one
// counts.
bool Alerts::press(const std::string& label) {
  if (open_.empty()) return false;
  const auto& b = open_.back().buttons;
  const auto it = std::find(b.begin(), b.end(), label);
  if (it == b.end()) return false;
  close(open_.back().id, static_cast<int>(it - b.begin()) + 1);
  return true;
}

// The range is checked here because close() uses the index on the button list without a test.
bool Alerts::pressIndex(int index) {
  if (open_.empty() || index < 1 || index > static_cast<int>(open_.back().buttons.size())) return false;
  close(open_.back().id, index);
  return true;
}

}  // namespace engine::ui
