#include "engine/core/loop.h"

#include <algorithm>

namespace engine {

Loop::HookId Loop::addStageHook(FrameStage stage, std::function<void(double)> fn) {
  HookId id = nextId_++;
  stages_[static_cast<int>(stage)].push_back(Hook{id, std::move(fn), true});
  return id;
}

void Loop::removeStageHook(HookId id) {
  for (auto& hooks : stages_) {
    for (auto& h : hooks) {
      if (h.id == id && h.live) {
        h.live = false;
        dirty_ = true;
        if (depth_ == 0) compact();
        return;
      }
    }
  }
}

void Loop::runFrame() {
  ++frames_;
  // A hook that throws leaves the loop usable (the error goes to the caller).
  struct Depth {
    Loop& l;
    explicit Depth(Loop& loop) : l(loop) { ++l.depth_; }
    ~Depth() {
      if (--l.depth_ == 0 && l.dirty_) l.compact();
    }
  } depth(*this);
  for (auto& hooks : stages_) {
    // Index loop: hooks may be appended while we run; those wait a frame.
    const std::size_t n = hooks.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!hooks[i].live) continue;
      hooks[i].fn(kStepSeconds);
    }
  }
}

void Loop::compact() {
  for (auto& hooks : stages_) {
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [](const Hook& h) { return !h.live; }), hooks.end());
  }
  dirty_ = false;
}

}  // namespace engine
