/*
 * A fixed box whose background takes the touches and whose content group holds the rows and moves
 * up to scroll. onTouch() and tick() share one touch state: Began marks a row, tick() reports
 * "press" once it is held long enough, and moving too far turns the touch into a scroll and lets
 * the row go. Lifting the finger sends "tap" or, after a press, "release". Row indexes start at 1,
 * and 0 stands for no row.
 */
#include "engine/ui/list_view.h"

#include <algorithm>
#include <cmath>

#include "engine/display/draw_context.h"
#include "engine/display/shapes.h"

namespace engine::ui {

namespace {
// A touch lifted sooner is a "tap"; a longer one is a "press" followed by a "release".
constexpr double kPressDelayMs = 110;
constexpr double kScrollSlop = 5;  // units the finger may wander before the list scrolls
}  // namespace

ListView::ListView(ListViewOptions options, RowRender onRowRender, RowTouch onRowTouch)
    : opt_(options), render_(std::move(onRowRender)), touch_(std::move(onRowTouch)) {
  setAnchor(0, 0);
  // Takes the touches of the whole box, rows or not.
  auto* bg = make<RectShape>(opt_.width, opt_.height);
  bg->setAnchor(0, 0);
  bg->setFillColor(opt_.backgroundColor);
  if (!opt_.background) {
    bg->setAlpha(0);
    bg->setHitTestable(true);
  }
  bg->addTouchListener([this](const TouchEvent& e) { return onTouch(e); });
  content_ = make<Group>();
}

int ListView::rowCount() const { return content_->numChildren(); }

Group* ListView::row(int index) const {
  if (index < 1 || index > rowCount()) return nullptr;
  // The cast holds because insertRow() puts nothing but groups into content_.
  return static_cast<Group*>(content_->child(index - 1));
}

int ListView::insertRow() {
  const int index = rowCount() + 1;
  Group* r = content_->make<Group>();
  r->setPosition(0, (index - 1) * opt_.rowHeight);
  // Must stay the row's first child, as highlight() and isHighlighted() cast child(0) to a
  // RectShape. The render callback runs last, so what it adds lies over the face and the line.
  auto* face = r->make<RectShape>(opt_.width, opt_.rowHeight);
  face->setAnchor(0, 0);
  face->setFillColor(opt_.rowColor);
  face->name = "rowFace";
  auto* line = r->make<RectShape>(opt_.width, 1);
  line->setAnchor(0, 1);
  line->setPosition(0, opt_.rowHeight);
  line->setFillColor(opt_.lineColor);
  if (render_) render_(*r, index);
  return index;
}

void ListView::deleteAllRows() {
  content_->removeAll();
  // Drops a touch in progress, so its later moves and its end do not act on rows that are gone.
  tracking_ = false;
  downRow_ = 0;
  scrollTo(0);
}

bool ListView::isHighlighted(int index) const {
  const Group* r = row(index);
  if (r == nullptr) return false;
  const auto* face = static_cast<const RectShape*>(r->child(0));
  const Color c = face->fillColor();
  // Alpha is left out of the comparison.
  return c.r == opt_.highlightColor.r && c.g == opt_.highlightColor.g && c.b == opt_.highlightColor.b;
}

void ListView::highlight(int index, bool on) {
  Group* r = row(index);
  // Row 0 is ignored here, so the touch code can pass downRow_ without testing it.
  if (r == nullptr) return;
  static_cast<RectShape*>(r->child(0))->setFillColor(on ? opt_.highlightColor : opt_.rowColor);
}

// Ten rows of 40 in a box 300 high can scroll by 100; rows that all fit give 0.
double ListView::maxOffset() const { return std::max(0.0, rowCount() * opt_.rowHeight - opt_.height); }

void ListView::scrollTo(double offset) {
  offset_ = std::clamp(offset, 0.0, maxOffset());
  content_->setY(-offset_);
}

int ListView::rowAt(Point content) const {
  const Point local = contentToLocal(content);
  if (local.x < 0 || local.x > opt_.width || local.y < 0 || local.y > opt_.height) return 0;
  // With rows of 40 and an offset of 50, a touch at y 35 is 85 into the content, so floor(2.125) +
  // 1 gives row 3. A touch below the last row gives 0.
  const int index = static_cast<int>(std::floor((local.y + offset_) / opt_.rowHeight)) + 1;
  return index >= 1 && index <= rowCount() ? index : 0;
}

void ListView::send(const char* phase, int index) {
  if (!touch_) return;
  auto t = touch_;  // the handler may delete rows or the list
  t(RowEvent{phase, index, this, row(index)});
}

bool ListView::onTouch(const TouchEvent& e) {
  switch (e.phase) {
    case TouchPhase::Began:
      // Keeps the moves and the end coming here when the finger leaves the box.
      e.setFocus(e.target);
      tracking_ = true;
      scrolling_ = false;
      pressed_ = false;
      heldMs_ = 0;
      downMs_ = e.timeMs;
      lastY_ = e.y;
      downRow_ = rowAt({e.x, e.y});
      highlight(downRow_, true);
      return true;
    case TouchPhase::Moved: {
      if (!tracking_) return true;
      // Measured from where the touch began, so a slow drift counts too: from 100, a move to 104
      // does nothing and one to 106 starts the scroll.
      if (!scrolling_ && std::abs(e.y - e.yStart) > kScrollSlop) {
        scrolling_ = true;
        highlight(downRow_, false);
        // Sent only when the handler has been told of a press; before that it knows nothing of
        // this touch.
        if (pressed_) send("cancelled", downRow_);
        downRow_ = 0;
      }
      if (scrolling_) scrollTo(offset_ - (e.y - lastY_));
      // Kept up to date before scrolling starts as well, so the list sets off by the last step
      // only and does not jump by the whole slop.
      lastY_ = e.y;
      return true;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
      e.setFocus(nullptr);
      if (!tracking_) return true;
      tracking_ = false;
      // The state is reset before send(), because the handler may delete the rows or the list.
      const int index = downRow_;
      downRow_ = 0;
      highlight(index, false);
      if (index == 0 || scrolling_) return true;
      if (e.phase == TouchPhase::Cancelled) {
        if (pressed_) send("cancelled", index);
        return true;
      }
      send(pressed_ ? "release" : "tap", index);
      return true;
    }
  }
  return true;
}

void ListView::tick(double nowMs, double dtMs) {
  Group::tick(nowMs, dtMs);
  if (!tracking_ || pressed_ || scrolling_ || downRow_ == 0) return;
  heldMs_ += dtMs;
  // Summed over frames, so the press comes on the first frame at or past the delay: with 16 ms
  // frames that is the seventh, at 112. Setting pressed_ first keeps it from being sent again.
  if (heldMs_ >= kPressDelayMs) {
    pressed_ = true;
    send("press", downRow_);
  }
}

// Rows scrolled out of the box still exist above and below it, and must not take touches there.
bool ListView::childHitsAllowed(Point content) const {
  const Point local = contentToLocal(content);
  return local.x >= 0 && local.x <= opt_.width && local.y >= 0 && local.y <= opt_.height;
}

void ListView::render(DrawContext& ctx, const Affine& toContent, float alpha) const {
  // toContent and alpha already include this object's own transform and alpha.
  ctx.renderer().pushClip(toContent.mapRect(Rect{0, 0, opt_.width, opt_.height}));
  // The clip cuts off rows beyond the box and has to be popped right after them, or it would also
  // cut whatever is drawn next.
  renderChildren(ctx, toContent, alpha);
  ctx.renderer().popClip();
}

}  // namespace engine::ui
