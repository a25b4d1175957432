/*
 * Confines a group's drawing and hits to the container's own box.
 */
#include "engine/display/container.h"

#include "engine/display/draw_context.h"

namespace engine {

bool Container::containsContentPoint(Point content) const {
  // A hit needs both the box and some child under the point.
  return DisplayObject::containsContentPoint(content) && Group::containsContentPoint(content);
}

void Container::render(DrawContext& ctx, const Affine& m, float alpha) const {
  ctx.renderer().pushClip(m.mapRect(anchoredBox()));
  renderChildren(ctx, m, alpha);
  // Undoes the pushClip above, so whatever draws next is not clipped to this box.
  ctx.renderer().popClip();
}

}  // namespace engine
