#pragma once
// An image sheet: one bitmap and its frame table. Frame rectangles are in
// base-sheet pixels, which are content units; a "@2x" bitmap holds the same
// frames at twice every coordinate, so texture coordinates are taken
// relative to sheetContentWidth/Height and work for either.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/geometry.h"

namespace engine {

class Bitmap;

struct SheetFrame {
  Rect rect;                                 // trimmed rectangle in the sheet
  double sourceX = 0, sourceY = 0;           // its offset inside the untrimmed frame
  double sourceWidth = 0, sourceHeight = 0;  // untrimmed (displayed) size
};

// A named animation over frames of a sheet (1-based frame numbers).
struct SequenceDef {
  std::string name;
  std::vector<int> frames;
  double timeMs = 0;  // whole sequence; 0 = 1000/30 ms a frame
  int loopCount = 0;  // 0 = forever
};

// What an image or sprite draws for one frame.
struct FrameView {
  const Bitmap* bitmap = nullptr;
  Rect uv;                       // in 0..1
  Rect placed;                   // trimmed rectangle inside the untrimmed box (top-left 0,0)
  double width = 0, height = 0;  // untrimmed size
};

class ImageSheet {
 public:
  // `table` is the frame table module's JSON; `where` names it in errors.
  ImageSheet(std::shared_ptr<Bitmap> bitmap, const nlohmann::json& table, const std::string& where);

  int frameCount() const { return static_cast<int>(frames_.size()); }
  // 1-based; throws std::out_of_range naming the sheet for a bad number.
  const SheetFrame& frame(int number) const;
  // Frame number of a frame name; throws naming the frame and the sheet.
  int frameIndex(const std::string& frameName) const;
  bool hasFrame(const std::string& frameName) const { return index_.count(frameName) != 0; }
  // The name frameIndex gives for a frame number, or "" when none does.
  std::string frameName(int number) const;
  // The sequences listed in the table: {"name","frame"} (one frame, 400 ms,
  // played once), {"name","frames":[...]} or {"name","start","count"},
  // each with optional "time" (ms) and "loopCount" (0 = forever).
  const std::vector<SequenceDef>& sequences() const { return sequences_; }
  const std::string& name() const { return where_; }
  double contentWidth() const { return contentW_; }
  double contentHeight() const { return contentH_; }
  const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
  FrameView view(int number) const;

 private:
  std::shared_ptr<Bitmap> bitmap_;
  std::string where_;
  std::vector<SheetFrame> frames_;
  std::map<std::string, int> index_;
  std::vector<SequenceDef> sequences_;
  double contentW_ = 0, contentH_ = 0;
};

}  // namespace engine
