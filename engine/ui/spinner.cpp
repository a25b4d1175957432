/*
 * Builds a ring of dots in a child group and animates it by rotating that group, so setArt can
 * swap what is drawn without touching the timing. The elapsed time survives stop, so start resumes
 * from the same angle.
 */
#include "engine/ui/spinner.h"

#include <cmath>
#include <numbers>

#include "engine/display/shapes.h"

namespace engine::ui {

Spinner::Spinner(SpinnerOptions options) : opt_(options) {
  art_ = make<Group>();
  const int dots = opt_.steps > 0 ? opt_.steps : 12;
  const double r = opt_.size / 2;
  const double dot = std::max(1.5, opt_.size / 12);
  for (int i = 0; i < dots; ++i) {
    const double a = 2 * std::numbers::pi * i / dots;
    auto* c = art_->make<Circle>(dot);
    c->setPosition((r - dot) * std::cos(a), (r - dot) * std::sin(a));
    c->setFillColor(1, 1, 1, 1);
    // Brightest at the head, fading behind it (counter-clockwise).
    c->setAlpha(0.15 + 0.85 * (i + 1) / dots);
  }
}

void Spinner::setArt(std::unique_ptr<DisplayObject> art) {
  art_->removeAll();
  art->setPosition(0, 0);
  art_->add(std::move(art));
}

void Spinner::start() { running_ = true; }
void Spinner::stop() { running_ = false; }

double Spinner::angle() const { return art_->rotation(); }

void Spinner::tick(double nowMs, double dtMs) {
  Group::tick(nowMs, dtMs);
  if (!running_ || opt_.turnMs <= 0) return;
  elapsedMs_ = std::fmod(elapsedMs_ + dtMs, opt_.turnMs);
  double turn = elapsedMs_ / opt_.turnMs;
  // Snaps the turn down to a whole step: with 8 steps and 600 ms, 130 ms is 0.217 of a turn,
  // floor(1.73) = 1 step, so 45 degrees.
  if (opt_.steps > 0) turn = std::floor(turn * opt_.steps) / opt_.steps;
  art_->setRotation(360.0 * turn);
}

}  // namespace engine::ui
