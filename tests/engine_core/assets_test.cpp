/*
 * Loads images, sprite sheets, fonts and texts through Assets and checks either what is drawn or
 * what the error text says. Cases that need files write them into a TempDir first and point Assets
 * at it. Geometry is checked by rendering into RecordingRenderer, which stores vertices and draws
 * nothing, and animation by ticking the root group in steps of 1000/60 ms. The sheet cases share
 * kSheet, and messageOf turns a thrown exception into text that can be searched.
 */
#include "engine/display/assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/bitmap.h"
#include "engine/display/draw_context.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/image_sheet.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "fixtures.h"

using namespace engine;

namespace {

// Keeps the positions of every drawn vertex.
struct RecordingRenderer : Renderer {
  // One entry per drawTriangles call, in call order. The vertices are copied because a span owns
  // nothing and may dangle once the call returns.
  std::vector<std::vector<Vertex>> draws;
  void beginFrame(Color) override {}
  void drawTriangles(const Bitmap*, std::span<const Vertex> v, std::span<const int>, BlendMode) override {
    draws.emplace_back(v.begin(), v.end());
  }
  void pushClip(const Rect&) override {}
  void popClip() override {}
  void endFrame() override {}
};

// Returns "(no error)" when f does not throw, so a search for a file name in the result fails the
// check instead of passing by accident.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Frame numbers count from 1 in both frameIndex and sequences. Frame 2 is trimmed: 10 x 8 pixels
// are stored, but they belong at (3, 2) inside a 16 x 12 box.
const char* kSheet = R"({
  "image": "IMG/sheet.png",
  "sheet": {"frames": [{"x":0,"y":0,"width":20,"height":20},
                       {"x":20,"y":0,"width":10,"height":8,"sourceX":3,"sourceY":2,"sourceWidth":16,"sourceHeight":12}],
            "sheetContentWidth": 40, "sheetContentHeight": 20},
  "frameIndex": {"first@2x": 1, "trimmed@2x": 2},
  "sequences": [{"name": "first", "frame": 1}, {"name": "trimmed", "frame": 2},
                {"name": "both", "frames": [1, 2], "time": 200, "loopCount": 2}]
})";

}  // namespace

TEST(Assets, HighResolutionLoadsTheTwinAtTheSameContentSize) {
  TempDir d;
  d.png("IMG/ball.png", 10, 6, 255, 0, 0);
  d.png("IMG/ball@2x.png", 20, 12, 0, 255, 0);
  Assets a(d.path);
  auto base = a.image("IMG/ball.png");
  EXPECT_EQ(base->pixelWidth(), 10);
  // The base picture has already been loaded under this name, so the next call must not hand it
  // back again.
  a.setHighResolution(true);
  auto twin = a.image("IMG/ball.png");
  EXPECT_EQ(twin->pixelWidth(), 20);
  // The twin has 20 x 12 pixels but keeps the base's 10 x 6 content size, so layouts do not move
  // when the resolution changes.
  EXPECT_DOUBLE_EQ(twin->width(), 10);
  EXPECT_DOUBLE_EQ(twin->height(), 6);
}

TEST(Assets, MissingAndMalformedFilesAreNamed) {
  TempDir d;
  d.write("bad.json", "{\n  \"image\": \"IMG/x.png\",\n  \"sheet\": [1, 2,,]\n}");
  d.png("IMG/x.png", 4, 4, 0, 0, 0);
  // Valid JSON with a key missing: here the message has to name the key's path, not a line.
  d.write("noframes.json", R"({"image": "IMG/x.png", "sheet": {}})");
  Assets a(d.path);
  EXPECT_NE(messageOf([&] { a.image("IMG/nothere.png"); }).find("IMG/nothere.png"), std::string::npos);
  EXPECT_NE(messageOf([&] { a.sheet("absent.json"); }).find("absent.json"), std::string::npos);
  const std::string bad = messageOf([&] { a.sheet("bad.json"); });
  EXPECT_NE(bad.find("bad.json"), std::string::npos) << bad;
  EXPECT_NE(bad.find("line 3"), std::string::npos) << bad;
  EXPECT_NE(messageOf([&] { a.sheet("noframes.json"); }).find("sheet.frames"), std::string::npos);
  EXPECT_NE(messageOf([&] { a.font("No Such Family Xyz", 12); }).find("No Such Family Xyz"), std::string::npos);
}

TEST(ImageSheets, TrimmedFrameIsDrawnAtItsOffsetInsideTheUntrimmedBox) {
  TempDir d;
  d.png("IMG/sheet.png", 40, 20, 255, 255, 255);
  d.write("sheet.json", kSheet);
  Assets a(d.path);
  auto sheet = a.sheet("sheet.json");
  EXPECT_EQ(sheet->frameIndex("trimmed@2x"), 2);
  Group root;
  auto* img = root.make<Image>(sheet, 2);
  img->setPosition(100, 100);
  EXPECT_DOUBLE_EQ(img->width(), 16);  // untrimmed size
  EXPECT_EQ(img->describe(), "trimmed@2x");
  EXPECT_DOUBLE_EQ(img->height(), 12);
  RecordingRenderer r;
  DrawContext ctx(r);
  root.render(ctx, Affine{}, 1);
  ASSERT_EQ(r.draws.size(), 1u);
  // Box is centred: top-left (92, 94); trimmed part starts 3,2 inside it.
  EXPECT_FLOAT_EQ(r.draws[0][0].x, 95);
  EXPECT_FLOAT_EQ(r.draws[0][0].y, 96);
  // Vertex 2 is the corner opposite vertex 0: 95 + 10 = 105 across and 96 + 8 = 104 down, using
  // the stored size and not the untrimmed one.
  EXPECT_FLOAT_EQ(r.draws[0][2].x, 105);
  EXPECT_FLOAT_EQ(r.draws[0][2].y, 104);
  EXPECT_FLOAT_EQ(r.draws[0][0].u, 0.5f);  // x 20 of 40
  EXPECT_NE(messageOf([&] { sheet->frameIndex("missing@2x"); }).find("missing@2x"), std::string::npos);
}

TEST(Sprites, SequencesEventsAndUnknownNames) {
  TempDir d;
  d.png("IMG/sheet.png", 40, 20, 255, 255, 255);
  d.write("sheet.json", kSheet);
  Assets a(d.path);
  Group root;
  auto* s = root.make<Sprite>(a.sheet("sheet.json"));
  // With no setSequence call yet, the sprite is on the first sequence listed in the sheet.
  EXPECT_EQ(s->sequence(), "first");
  // A one-frame entry plays 400 ms once.
  std::vector<std::string> single;
  int lid = s->addSpriteListener([&](const SpriteEvent& e) { single.push_back(e.phase); });
  s->play();
  for (int i = 0; i < 23; ++i) root.tick(0, 1000.0 / 60);  // 383 ms
  EXPECT_TRUE(s->isPlaying());
  // The 24th tick brings the total to 400 ms, which ends the sequence.
  root.tick(0, 1000.0 / 60);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(single, (std::vector<std::string>{"began", "ended"}));
  // Without this, the later sequences would also report to the first listener.
  s->removeSpriteListener(lid);
  s->setSequence("trimmed");
  EXPECT_DOUBLE_EQ(s->width(), 16);
  EXPECT_EQ(s->describe(), "trimmed");
  const std::string err = messageOf([&] { s->setSequence("ball16"); });
  EXPECT_NE(err.find("ball16"), std::string::npos);

  std::vector<std::string> events;
  s->setSequence("both");  // 2 frames, 100 ms each, played twice
  s->addSpriteListener([&](const SpriteEvent& e) { events.push_back(e.phase + std::to_string(e.frame)); });
  s->play();
  // 30 ticks are 500 ms, enough for the 2 x 2 x 100 = 400 ms of play, so the sprite must stop by
  // itself.
  for (int i = 0; i < 30; ++i) root.tick(0, 1000.0 / 60);
  // Frame changes fall at 100, 200, 300 and 400 ms. The wrap at 200 ms reports "loop" in place of
  // "next", and the last one reports "ended" with the frame still at 2.
  EXPECT_EQ(events, (std::vector<std::string>{"began1", "next2", "loop1", "next2", "ended2"}));
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->frame(), 2);
}

// The first listener destroys the sprite while its own event is being delivered. Delivery must
// then stop, so the second listener misses "ended". After the loop s dangles, which is why the
// checks use only root and calls.
TEST(Sprites, ListenerMayRemoveTheSpriteOnEnded) {
  TempDir d;
  d.png("IMG/sheet.png", 40, 20, 255, 255, 255);
  d.write("sheet.json", kSheet);
  Assets a(d.path);
  Group root;
  auto* s = root.make<Sprite>(a.sheet("sheet.json"));
  s->setSequence("both");
  int calls = 0;
  s->addSpriteListener([&](const SpriteEvent& e) {
    if (e.phase == "ended") e.target->removeSelf();
  });
  s->addSpriteListener([&](const SpriteEvent&) { ++calls; });  // not after removal
  s->play();
  for (int i = 0; i < 30; ++i) root.tick(0, 1000.0 / 60);
  EXPECT_EQ(root.numChildren(), 0);
  EXPECT_EQ(calls, 4);  // began, next, loop, next; not ended
}

TEST(Texts, FamiliesResolveThroughFontconfigWithStyles) {
  Assets a;
  const std::string regular = a.fontPath("");
  const std::string bold = a.fontPath(kSystemFontBold);
  EXPECT_NE(regular, bold);
  EXPECT_NE(bold.find("Bold"), std::string::npos) << bold;
  // The "Family:style" form must reach the same file as the bold system font, so this case relies
  // on DejaVu Sans being installed and chosen as that font.
  EXPECT_EQ(a.fontPath("DejaVu Sans:bold"), bold);
  TempDir d;
  // A missing file is refused at registration, not later when the font is first used.
  EXPECT_THROW(a.registerFont("Mine", (d.path / "mine.ttf").string()), AssetError);
  a.registerFont("Mine", bold);
  EXPECT_EQ(a.fontPath("Mine"), bold);
}

TEST(Texts, WrapWidthAndGradientAndDefaultFont) {
  Assets a;
  Group root;
  // The last number is the wrap width: 0 leaves the text on one line, 80 breaks it and fixes the
  // width at 80.
  auto* one = root.make<Text>(a, TextDef{"A rather long line of words to wrap", "", 14, 0});
  auto* wrapped = root.make<Text>(a, TextDef{"A rather long line of words to wrap", "", 14, 80, TextAlign::Center});
  EXPECT_GT(one->width(), 80);
  EXPECT_DOUBLE_EQ(wrapped->width(), 80);
  // At least two lines are expected; the 1 taken off leaves room for rounding in the line heights.
  EXPECT_GT(wrapped->height(), 2 * one->height() - 1);
  wrapped->setFillGradient({1, 0, 0, 1}, {0, 0, 1, 1});
  RecordingRenderer r;
  DrawContext ctx(r);
  // Only the wrapped text is rendered, not root, so exactly one draw is recorded.
  wrapped->render(ctx, Affine{}, 1);
  ASSERT_EQ(r.draws.size(), 1u);
  EXPECT_FLOAT_EQ(r.draws[0][0].color.r, 1);  // top edge red
  EXPECT_FLOAT_EQ(r.draws[0][3].color.b, 1);  // bottom edge blue
}
