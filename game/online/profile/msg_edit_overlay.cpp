/*
 * Builds a list of chat messages and an editor side by side in one group, and shows one or the
 * other by sliding that group. A tapped row goes through editRow, which remembers the row and its
 * text; commit then checks the field's text, writes it into the record and refills the list. The
 * field's own events and the ok button both lead to commit, so it has to tolerate being called
 * twice for one text.
 */
#include "game/online/profile/msg_edit_overlay.h"

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "engine/ui/list_view.h"
#include "engine/ui/text_field.h"
#include "game/online/profile/profile_kit.h"
#include "game/shell/overlay_parts.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace game {

void MsgEditOverlay::create(const engine::SceneEvent& e) { build(*e.view); }

void MsgEditOverlay::build(engine::Group& view) {
  const double W = app_.g().W, H = app_.g().H;
  touchBlocker(app_, view, 0.7);

  // The list and the editor share this group, whose x picks the one in view: 0 for the list, W for
  // the editor. The title and the close button hang on the view instead and stay put.
  slider_ = view.make<engine::Group>();
  // The list on its panel, at the centre.
  auto* panel = sheetSprite(app_, *slider_, "pauseBg");
  panel->setPosition(W / 2, H / 2 + 14);
  engine::ui::ListViewOptions lo;
  lo.width = std::max(120.0, panel->width() - 30);
  lo.height = std::max(96.0, panel->height() - 30);
  lo.rowHeight = 24;
  lo.background = false;
  lo.rowColor = {1, 1, 1, 0};
  lo.lineColor = {1, 1, 1, 0.25f};
  list_ = slider_->make<engine::ui::ListView>(
      lo,
      [this](engine::Group& row, int index) {
        const auto& msgs = app_.g().existData.defaultMsgs;
        // Row indexes start at 1, so row 1 reads msgs[0]; an index beyond the list draws an empty
        // row.
        const std::string text = index >= 1 && index <= static_cast<int>(msgs.size()) ? msgs[index - 1] : "";
        engine::TextDef t;
        t.text = text;
        t.fontSize = 14;
        auto* label = row.make<engine::Text>(app_.engine().assets(), t);
        label->setAnchor(0, 0.5);
        label->setPosition(10, 12);
      },
      [this](const engine::ui::RowEvent& ev) {
        if (ev.phase == "tap" || ev.phase == "release") editRow(ev.index);
      });
  list_->id = "msgList";
  // The list is placed by its top left corner, so half its size is taken off the panel's centre.
  list_->setPosition(W / 2 - lo.width / 2, H / 2 + 14 - lo.height / 2);

  // The editor, one screen width to the left.
  auto* editor = slider_->make<engine::Group>();
  editor->setPosition(W / 2 - W, H / 2);
  editor->make<engine::Image>(app_.engine().assets().image("IMG/shareIMG/sharepop.png"), 220, 140);
  field_ = editor->make<engine::ui::TextField>(app_.engine().assets(), app_.keyboard(), 180, 24);
  field_->id = "msgField";
  field_->setPosition(0, -14);
  field_->setListener([this](const engine::ui::TextFieldEvent& ev) {
    if (ev.phase == "ended" || ev.phase == "submitted") commit();
  });
  auto* ok = sheetSprite(app_, *editor, "ok");
  ok->id = "ok";
  sizeTo(*ok, 44, 44);
  ok->setPosition(0, 40);
  pressable(
      app_, *ok, [this] { okPressed(); }, true);

  addTitle(app_, view, "EDIT MESSAGES", 28, W / 2, 30);
  auto* close = sheetSprite(app_, view, "close");
  close->id = "close";
  sizeTo(*close, 34, 34);
  close->setPosition(24, 24);
  pressable(
      app_, *close, [this] { app_.engine().scenes().hideOverlay(engine::Effect::Fade, 300); }, true);
}

void MsgEditOverlay::fillList() {
  list_->deleteAllRows();
  const std::size_t rows = app_.g().defaultMsgs.size();
  for (std::size_t i = 0; i < rows; ++i) list_->insertRow();
}

void MsgEditOverlay::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Will) return;
  // Set directly, without a tween, so a showing that follows an edit opens on the list.
  slider_->setX(0);
  editorShown_ = false;
  fillList();
}

void MsgEditOverlay::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    // Dropping the focus makes the field report "ended", which commits; row_ must still be set
    // then, so it is cleared only after the hiding is done.
    if (app_.keyboard().focus() == field_) app_.keyboard().setFocus(nullptr);
    return;
  }
  row_ = 0;
  startText_.clear();
  hasCommitted_ = false;
}

void MsgEditOverlay::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

void MsgEditOverlay::slideTo(double x) {
  engine::TweenDef d;
  d.timeMs = 300;
  d.easing = engine::easing::outExpo;
  engine::tweenTo(app_.engine().tweens(), *slider_, {{engine::Prop::X, x}}, d);
}

void MsgEditOverlay::editRow(int n) {
  const auto& msgs = app_.g().existData.defaultMsgs;
  if (n < 1 || n > static_cast<int>(msgs.size())) return;
  row_ = n;
  startText_ = msgs[n - 1];
  // A new edit forgets the last committed text, so the same text can be judged again for another
  // row.
  hasCommitted_ = false;
  field_->setText(startText_);
  editorShown_ = true;
  slideTo(app_.g().W);
}

bool MsgEditOverlay::commit() {
  if (row_ == 0) return false;
  const std::string text = field_->text();
  // The keyboard's submit and the "ok" that follows commit the same text:
  // one alert, one save.
  if (hasCommitted_ && text == committed_) return false;
  // Noted before the checks, so a text that is too long raises its alert once and not again when
  // ok follows the keyboard's submit.
  hasCommitted_ = true;
  committed_ = text;
  if (text.size() > static_cast<std::size_t>(MAX_MESSAGE_LENGTH)) {
    app_.alerts().show(
        "EDIT INFO", "The number of input character should be less than " + std::to_string(MAX_MESSAGE_LENGTH), {"OK"});
    return false;
  }
  if (text.empty() || text == startText_) return false;
  auto& msgs = app_.g().existData.defaultMsgs;
  if (row_ > static_cast<int>(msgs.size())) return false;
  msgs[row_ - 1] = text;
  app_.saveRecord();
  // The saved text is the new baseline: after "Hi" became "Hello", typing "Hi" again counts as a
  // change and is saved.
  startText_ = text;
  fillList();
  return true;
}

void MsgEditOverlay::okPressed() {
  if (app_.keyboard().focus() == field_)
    app_.keyboard().setFocus(nullptr);  // "ended" commits
  else
    commit();
  editorShown_ = false;
  slideTo(0);
}

void MsgEditOverlay::dumpState(nlohmann::json& out) const {
  out["row"] = row_;
  dumpTextField(out, field_);
  out["editorShown"] = editorShown_;
  out["sliderX"] = slider_ ? slider_->x() : 0;
  if (list_) {
    const engine::Rect b = list_->contentBounds();
    // The row height repeats lo.rowHeight from build and has to change with it.
    out["list"] = {{"x", b.x}, {"y", b.y}, {"rowHeight", 24}, {"rows", list_->rowCount()}};
  }
}

}  // namespace game
