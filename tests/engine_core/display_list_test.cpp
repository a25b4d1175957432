/*
 * Checks the tree of groups: child order, moving a child to another parent, removal, and the
 * mapping from local to content coordinates. Parents own their children, and tests keep plain
 * pointers plus liveness tokens that tell whether an object still exists.
 */
#include <gtest/gtest.h>

#include <memory>

#include "box.h"
#include "engine/display/group.h"

using engine::Group;

// Index 0 is the back. The order goes a b, then c a b, then c b a after toFront, then b c a after
// toBack.
TEST(DisplayList, InsertAtIndexToFrontToBackAndAdopt) {
  Group root;
  auto* a = root.make<Box>(1, 1);
  auto* b = root.make<Box>(1, 1);
  auto* c = root.insertAt(0, std::make_unique<Box>(1, 1));
  EXPECT_EQ(root.indexOf(c), 0);
  EXPECT_EQ(root.indexOf(a), 1);
  a->toFront();
  EXPECT_EQ(root.indexOf(a), 2);
  b->toBack();
  EXPECT_EQ(root.indexOf(b), 0);

  auto* other = root.make<Group>();
  auto token = a->liveness();
  other->adopt(a);  // moves without destroying
  EXPECT_EQ(a->parent(), other);
  EXPECT_FALSE(token.expired());
  EXPECT_EQ(root.indexOf(a), -1);
  EXPECT_EQ(other->adopt(&root), nullptr);  // cannot own its own ancestor
}

TEST(DisplayList, RemovingExpiresLivenessOfTheObjectAndItsChildren) {
  Group root;
  auto* g = root.make<Group>();
  auto* kid = g->make<Box>(2, 2);
  // Taken before the removal, since g and kid dangle afterwards and only the tokens may be asked.
  auto gTok = g->liveness(), kidTok = kid->liveness();
  g->removeSelf();
  EXPECT_TRUE(gTok.expired());
  EXPECT_TRUE(kidTok.expired());
  EXPECT_EQ(root.numChildren(), 0);
}

TEST(DisplayList, ContentBoundsFollowAnchorScaleRotationAndParents) {
  Group root;
  auto* g = root.make<Group>();
  g->setPosition(100, 50);
  g->setScale(2, 2);
  auto* box = g->make<Box>(20, 10, 10, 0);  // centred anchor
  auto r = box->contentBounds();
  EXPECT_NEAR(r.x, 100 + 2 * (10 - 10), 1e-9);
  EXPECT_NEAR(r.y, 50 - 10, 1e-9);
  EXPECT_NEAR(r.width, 40, 1e-9);
  EXPECT_NEAR(r.height, 20, 1e-9);

  box->setAnchor(0, 0);
  box->setRotation(90);  // clockwise: +x turns to +y
  // Turned by 90 degrees, (20, 0) becomes (0, 20). Adding the box's position gives (10, 20),
  // doubling gives (20, 40), and the group's position makes it (120, 90).
  auto corner = box->localToContent({20, 0});
  EXPECT_NEAR(corner.x, 100 + 2 * 10, 1e-9);
  EXPECT_NEAR(corner.y, 50 + 2 * 20, 1e-9);
  // The turned box covers x 100 to 120 and y 50 to 90, so 115 is inside and 135 is not.
  EXPECT_TRUE(box->containsContentPoint({115, 70}));
  EXPECT_FALSE(box->containsContentPoint({135, 70}));
}
