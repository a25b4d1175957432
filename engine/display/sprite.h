#pragma once
// A sprite plays named sequences of image-sheet frames. Sequences that are
// one frame long just select that frame. Sprite listeners hear the phases
// "began", "next", "loop" and "ended"; they are called after the sprite has
// updated itself, so a listener may remove the sprite.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "engine/display/image_sheet.h"

namespace engine {

struct SpriteEvent {
  std::string phase;  // "began", "next", "loop", "ended"
  std::string sequence;
  int frame = 1;  // 1-based within the sequence
  class Sprite* target = nullptr;
};

class Sprite : public DisplayObject {
 public:
  using Listener = std::function<void(const SpriteEvent&)>;

  // No sequences: the sheet's own. Starts on the first, not playing.
  explicit Sprite(std::shared_ptr<ImageSheet> sheet, std::vector<SequenceDef> sequences = {});

  // Throws std::out_of_range naming an unknown sequence. Resets to its
  // first frame and stops.
  void setSequence(const std::string& name);
  const std::string& sequence() const { return seq().name; }
  void play();
  void pause();
  bool isPlaying() const { return playing_; }
  // 1-based within the current sequence; clamped.
  void setFrame(int frame);
  int frame() const { return frame_ + 1; }
  int numFrames() const { return static_cast<int>(seq().frames.size()); }
  // Playback speed factor (1 = as defined).
  void setTimeScale(double s) { timeScale_ = s; }
  void setFillColor(Color c) { tint_ = c; }
  void setFillColor(float r, float g, float b, float a = 1) { tint_ = Color{r, g, b, a}; }

  int addSpriteListener(Listener fn);
  void removeSpriteListener(int id);

  double width() const override;
  double height() const override;
  std::string describe() const override { return id.empty() ? sequence() : id; }
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;
  void tick(double nowMs, double dtMs) override;

 private:
  const SequenceDef& seq() const { return sequences_[static_cast<std::size_t>(current_)]; }
  double frameMs() const;
  int sheetFrame() const { return seq().frames[static_cast<std::size_t>(frame_)]; }
  void emit(const std::vector<std::string>& phases);

  std::shared_ptr<ImageSheet> sheet_;
  std::vector<SequenceDef> sequences_;
  int current_ = 0;
  int frame_ = 0;
  int loops_ = 0;
  double elapsed_ = 0;
  double timeScale_ = 1;
  bool playing_ = false;
  bool beganPending_ = false;
  Color tint_;
  struct L {
    int id;
    Listener fn;
  };
  std::vector<L> listeners_;
  int nextId_ = 1;
};

}  // namespace engine
