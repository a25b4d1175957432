/*
 * Plays sequences of sheet frames by turning elapsed time into frame steps. The constructor checks
 * each frame number against the sheet, play() arms the clock, and tick() advances it and gathers
 * phases, which emit() reports once the state is settled. Drawing and size both follow the sheet
 * frame selected by the current sequence and position.
 */
#include "engine/display/sprite.h"

#include <algorithm>
#include <stdexcept>

#include "engine/display/draw_context.h"

namespace engine {

Sprite::Sprite(std::shared_ptr<ImageSheet> sheet, std::vector<SequenceDef> sequences)
    : sheet_(std::move(sheet)), sequences_(std::move(sequences)) {
  if (!sheet_) throw std::invalid_argument("Sprite: no image sheet");
  if (sequences_.empty()) sequences_ = sheet_->sequences();
  if (sequences_.empty()) {
    // A sheet without sequences plays all its frames.
    SequenceDef all;
    all.name = "default";
    for (int i = 1; i <= sheet_->frameCount(); ++i) all.frames.push_back(i);
    sequences_.push_back(all);
  }
  for (const auto& s : sequences_) {
    if (s.frames.empty()) throw std::invalid_argument("Sprite: sequence \"" + s.name + "\" has no frames");
    for (int f : s.frames) sheet_->frame(f);  // throws naming the sheet
  }
}

// The first sequence of that name wins; an unknown name throws before any state has changed.
void Sprite::setSequence(const std::string& name) {
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    if (sequences_[i].name == name) {
      current_ = static_cast<int>(i);
      frame_ = 0;
      loops_ = 0;
      elapsed_ = 0;
      playing_ = false;
      return;
    }
  }
  throw std::out_of_range("unknown sequence \"" + name + "\" on sheet " + sheet_->name());
}

// Does nothing while already playing. After a pause it resumes at the same frame, and "began" is
// sent again, from the next tick.
void Sprite::play() {
  if (!playing_) {
    playing_ = true;
    beganPending_ = true;
    // Playing again after the end restarts the sequence.
    if (seq().loopCount > 0 && loops_ >= seq().loopCount) {
      loops_ = 0;
      frame_ = 0;
      elapsed_ = 0;
    }
  }
}

void Sprite::pause() { playing_ = false; }

void Sprite::setFrame(int frame) {
  frame_ = std::clamp(frame, 1, numFrames()) - 1;
  elapsed_ = 0;
}

double Sprite::frameMs() const {
  const double n = static_cast<double>(seq().frames.size());
  // timeMs covers the whole sequence: 800 ms over 8 frames is 100 ms each. Without a time, frames
  // run at 30 per second.
  return seq().timeMs > 0 ? seq().timeMs / n : 1000.0 / 30.0;
}

int Sprite::addSpriteListener(Listener fn) {
  listeners_.push_back(L{nextId_, std::move(fn)});
  // Ids count up and are not reused, so a stale id cannot remove a later listener.
  return nextId_++;
}

void Sprite::removeSpriteListener(int lid) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [lid](const L& l) { return l.id == lid; }),
                   listeners_.end());
}

void Sprite::tick(double, double dtMs) {
  if (!playing_) return;
  std::vector<std::string> phases;
  if (beganPending_) {
    beganPending_ = false;
    phases.push_back("began");
  }
  elapsed_ += dtMs * timeScale_;
  const double fm = frameMs();
  const int n = numFrames();
  // One long tick can pass several frames: 250 ms at 100 ms a frame gives two "next" and keeps 50
  // ms for later. The small tolerance stops rounding error from delaying a step by a tick.
  while (playing_ && elapsed_ + 1e-9 >= fm) {
    elapsed_ -= fm;
    if (frame_ + 1 < n) {
      ++frame_;
      phases.push_back("next");
      continue;
    }
    ++loops_;
    if (seq().loopCount > 0 && loops_ >= seq().loopCount) {
      playing_ = false;  // stays on the last frame
      elapsed_ = 0;
      phases.push_back("ended");
    } else {
      frame_ = 0;
      phases.push_back("loop");
    }
  }
  if (!phases.empty()) emit(phases);
}

void Sprite::emit(const std::vector<std::string>& phases) {
  if (listeners_.empty()) return;
  // Callbacks may add or remove listeners, so the loop runs over a copy; one removed midway still
  // hears the remaining phases. The name is copied too, as a callback may switch sequence.
  const auto listeners = listeners_;
  const Watch alive(liveness());
  const std::string name = sequence();
  for (const auto& p : phases) {
    for (const auto& l : listeners) {
      if (alive.expired()) return;  // a listener removed the sprite
      // The frame is read now, after the whole tick, so two "next" phases from one tick both
      // report the later frame.
      l.fn(SpriteEvent{p, name, frame_ + 1, this});
    }
  }
}

double Sprite::width() const { return sheet_->frame(sheetFrame()).sourceWidth; }
double Sprite::height() const { return sheet_->frame(sheetFrame()).sourceHeight; }

void Sprite::render(DrawContext& ctx, const Affine& m, float alpha) const {
  const FrameView v = sheet_->view(sheetFrame());
  const Rect box = anchoredBox();
  // The frame's pixels may fill only part of its box, so the quad is offset by where the sheet
  // places them.
  const Rect r{box.x + v.placed.x, box.y + v.placed.y, v.placed.width, v.placed.height};
  const Color c = withAlpha(tint_, alpha);
  ctx.quad(m, r, v.bitmap, v.uv, c, c);
}

}  // namespace engine
