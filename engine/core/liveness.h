#pragma once
// Liveness tokens: an object owns a LivenessToken; timers, tweens and
// listeners that act on it keep a Watch and check it before every call, so a
// removed object is never touched after it is freed.
#include <memory>

namespace engine {

class LivenessToken {
 public:
  LivenessToken() : alive_(std::make_shared<char>(0)) {}
  LivenessToken(const LivenessToken&) = delete;
  LivenessToken& operator=(const LivenessToken&) = delete;

  std::weak_ptr<void> watch() const { return alive_; }
  bool alive() const { return alive_ != nullptr; }
  // Every watch taken so far expires now.
  void expire() { alive_.reset(); }

 private:
  std::shared_ptr<char> alive_;
};

// A watch on an optional owner. An unbound watch (no owner) never expires.
class Watch {
 public:
  Watch() = default;
  Watch(std::weak_ptr<void> owner)  // NOLINT: implicit on purpose
      : owner_(std::move(owner)), bound_(!isEmpty(owner_)) {}

  bool bound() const { return bound_; }
  bool expired() const { return bound_ && owner_.expired(); }
  // True when both name the same owner (also after it expired).
  bool sameOwner(const std::weak_ptr<void>& other) const {
    return bound_ && !owner_.owner_before(other) && !other.owner_before(owner_);
  }

 private:
  static bool isEmpty(const std::weak_ptr<void>& w) {
    std::weak_ptr<void> empty;
    return !w.owner_before(empty) && !empty.owner_before(w);
  }
  std::weak_ptr<void> owner_;
  bool bound_ = false;
};

}  // namespace engine
