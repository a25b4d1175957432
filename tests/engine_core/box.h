#pragma once
// A plain sized object for display-list tests that need no drawing.
#include "engine/display/display_object.h"

struct Box : engine::DisplayObject {
  Box(double w, double h, double x = 0, double y = 0) : w_(w), h_(h) { setPosition(x, y); }
  double width() const override { return w_; }
  double height() const override { return h_; }
  double w_, h_;
};
