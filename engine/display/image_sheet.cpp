/*
 * Turns a JSON frame table into frames, frame names and sequences, then answers lookups and builds
 * the views that get drawn. The constructor reads the frames first, because names and sequences
 * are checked against their count. Errors in the table surface while loading, with the table and
 * entry named, while a bad number or name asked for later throws std::out_of_range. Frame numbers
 * count from 1 throughout, and frame() is where they become vector positions.
 */
#include "engine/display/image_sheet.h"

#include <stdexcept>

#include "engine/display/assets.h"
#include "engine/display/bitmap.h"

namespace engine {
namespace {

// A missing key is an error only when required, but a key that is present with another type, null
// included, throws even for optional fields. The fallback therefore stands for absence and does
// not hide a mistyped value.
double number(const nlohmann::json& o, const char* key, const std::string& where, double fallback, bool required) {
  auto it = o.find(key);
  if (it == o.end()) {
    if (required) throw AssetError(where + ": missing \"" + key + "\"");
    return fallback;
  }
  if (!it->is_number()) throw AssetError(where + ": \"" + key + "\" is not a number");
  return it->get<double>();
}

}  // namespace

ImageSheet::ImageSheet(std::shared_ptr<Bitmap> bitmap, const nlohmann::json& table, const std::string& where)
    : bitmap_(std::move(bitmap)), where_(where) {
  if (!table.is_object() || !table.contains("sheet") || !table["sheet"].is_object())
    throw AssetError(where + ": missing \"sheet\" object");
  const auto& sheet = table["sheet"];
  if (!sheet.contains("frames") || !sheet["frames"].is_array())
    throw AssetError(where + ": missing \"sheet.frames\" list");
  int n = 0;
  for (const auto& f : sheet["frames"]) {
    ++n;
    const std::string at = where + ": frame " + std::to_string(n);
    if (!f.is_object()) throw AssetError(at + " is not an object");
    SheetFrame fr;
    fr.rect = Rect{number(f, "x", at, 0, true), number(f, "y", at, 0, true), number(f, "width", at, 0, true),
                   number(f, "height", at, 0, true)};
    fr.sourceX = number(f, "sourceX", at, 0, false);
    fr.sourceY = number(f, "sourceY", at, 0, false);
    // An untrimmed frame can leave out the source fields: its offset is then 0,0 and its full size
    // is the rectangle's own, so both boxes coincide.
    fr.sourceWidth = number(f, "sourceWidth", at, fr.rect.width, false);
    fr.sourceHeight = number(f, "sourceHeight", at, fr.rect.height, false);
    if (fr.rect.width < 0 || fr.rect.height < 0 || fr.sourceX < 0 || fr.sourceY < 0)
      throw AssetError(at + " has a negative size or offset");
    frames_.push_back(fr);
  }
  // With a bitmap its own size is the default; without one the table must give the content size.
  // The check below matters because view() divides by both numbers.
  contentW_ = number(sheet, "sheetContentWidth", where + ": sheet", bitmap_ ? bitmap_->width() : 0, !bitmap_);
  contentH_ = number(sheet, "sheetContentHeight", where + ": sheet", bitmap_ ? bitmap_->height() : 0, !bitmap_);
  if (contentW_ <= 0 || contentH_ <= 0) throw AssetError(where + ": sheet content size must be positive");

  if (table.contains("frameIndex")) {
    for (const auto& [k, v] : table["frameIndex"].items()) {
      // The type is tested first, since the conversions after it would throw the JSON library's
      // own error on a string. frameCount() is already final here because the frames were read
      // above.
      if (!v.is_number_integer() || v.get<int>() < 1 || v.get<int>() > frameCount())
        throw AssetError(where + ": frameIndex \"" + k + "\" is not a frame number 1.." + std::to_string(frameCount()));
      index_[k] = v.get<int>();
    }
  }
  if (table.contains("sequences")) {
    int i = 0;
    for (const auto& s : table["sequences"]) {
      ++i;
      const std::string at = where + ": sequence " + std::to_string(i);
      if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) throw AssetError(at + " has no name");
      SequenceDef d;
      d.name = s["name"].get<std::string>();
      bool single = false;
      // When an entry carries several forms, "frame" wins over "frames", and both win over "start"
      // and "count".
      if (s.contains("frame")) {
        d.frames = {static_cast<int>(number(s, "frame", at, 1, true))};
        single = true;
      } else if (s.contains("frames")) {
        for (const auto& f : s["frames"]) d.frames.push_back(f.get<int>());
      } else {
        const int start = static_cast<int>(number(s, "start", at, 1, true));
        const int count = static_cast<int>(number(s, "count", at, 1, false));
        // A start of 5 with a count of 3 lists frames 5, 6 and 7. Without a count the sequence is
        // the start frame alone.
        for (int k = 0; k < count; ++k) d.frames.push_back(start + k);
      }
      // All three forms end up in d.frames, so this one loop checks them alike, including a run
      // whose start is valid but whose end passes the last frame.
      for (int f : d.frames)
        if (f < 1 || f > frameCount())
          throw AssetError(at + " (\"" + d.name + "\") names frame " + std::to_string(f) + ", not in 1.." +
                           std::to_string(frameCount()));
      // A one-frame entry ({"name", "frame"}) is a 400 ms sequence played
      // once unless it says otherwise.
      d.timeMs = number(s, "time", at, single ? 400 : 0, false);
      d.loopCount = static_cast<int>(number(s, "loopCount", at, single ? 1 : 0, false));
      sequences_.push_back(std::move(d));
    }
  }
}

const SheetFrame& ImageSheet::frame(int number) const {
  if (number < 1 || number > frameCount())
    throw std::out_of_range(where_ + ": no frame " + std::to_string(number) + " (sheet has " +
                            std::to_string(frameCount()) + ")");
  return frames_[static_cast<std::size_t>(number - 1)];
}

int ImageSheet::frameIndex(const std::string& frameName) const {
  auto it = index_.find(frameName);
  if (it == index_.end()) throw std::out_of_range(where_ + ": unknown frame name \"" + frameName + "\"");
  return it->second;
}

std::string ImageSheet::frameName(int number) const {
  // The map is sorted by name, so when several names share a number the alphabetically first is
  // returned, whatever their order in the table.
  for (const auto& [name, n] : index_)
    if (n == number) return name;
  return {};
}

FrameView ImageSheet::view(int number) const {
  // frame() throws on a bad number before any view exists. The view's bitmap pointer is borrowed,
  // so whoever keeps the view must also keep the bitmap alive.
  const SheetFrame& f = frame(number);
  FrameView v;
  v.bitmap = bitmap_.get();
  // With a content width of 1024, a rectangle at x 256, 128 wide, becomes u 0.25 and width 0.125,
  // whatever the bitmap's pixel width.
  v.uv = Rect{f.rect.x / contentW_, f.rect.y / contentH_, f.rect.width / contentW_, f.rect.height / contentH_};
  v.placed = Rect{f.sourceX, f.sourceY, f.rect.width, f.rect.height};
  v.width = f.sourceWidth;
  v.height = f.sourceHeight;
  return v;
}

}  // namespace engine
