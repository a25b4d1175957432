#pragma once
// A scrolling list of rows, clipped to its box. A touch that begins on a row
// highlights it; "press" follows after 110 ms if the finger stays; lifting
// the finger sends "release" after a press, else "tap". Dragging more than
// a few units scrolls the list and cancels the row's touch ("cancelled").

#include <functional>
#include <string>

#include "engine/display/group.h"

namespace engine {
class RectShape;
}

namespace engine::ui {

class ListView;

struct RowEvent {
  std::string phase;  // "press", "tap", "release", "cancelled"
  int index = 0;      // 1-based
  ListView* list = nullptr;
  Group* row = nullptr;
};

struct ListViewOptions {
  double width = 200, height = 150;
  double rowHeight = 24;
  bool background = true;
  Color backgroundColor{1, 1, 1, 1};
  Color rowColor{1, 1, 1, 1};
  Color highlightColor{0.118f, 0.565f, 1, 1};
  Color lineColor{0.5f, 0.5f, 0.5f, 1};
};

class ListView : public Group {
 public:
  using RowRender = std::function<void(Group& row, int index)>;
  using RowTouch = std::function<void(const RowEvent&)>;

  // Anchored at its top left corner.
  ListView(ListViewOptions options, RowRender onRowRender, RowTouch onRowTouch);

  // Appends a row and lets onRowRender fill it (0..width, 0..rowHeight).
  int insertRow();
  void deleteAllRows();
  int rowCount() const;
  Group* row(int index) const;  // 1-based
  bool isHighlighted(int index) const;

  // Content offset in units (0 = first row at the top), clamped.
  void scrollTo(double offset);
  double scrollOffset() const { return offset_; }

  double width() const override { return opt_.width; }
  double height() const override { return opt_.height; }
  Rect localBounds() const override { return Rect{0, 0, opt_.width, opt_.height}; }
  bool childHitsAllowed(Point content) const override;
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;
  void tick(double nowMs, double dtMs) override;

 private:
  bool onTouch(const TouchEvent& e);
  int rowAt(Point content) const;
  void highlight(int index, bool on);
  void send(const char* phase, int index);
  double maxOffset() const;

  ListViewOptions opt_;
  RowRender render_;
  RowTouch touch_;
  Group* content_ = nullptr;
  double offset_ = 0;
  // The touch in progress.
  int downRow_ = 0;
  double downMs_ = 0, heldMs_ = 0;
  double lastY_ = 0;
  bool pressed_ = false, scrolling_ = false, tracking_ = false;
};

}  // namespace engine::ui
