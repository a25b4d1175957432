#pragma once
// Renderer over an SDL_Renderer (a window's, or a software one drawing into
// a surface for screenshots). Maps content units to pixels with a uniform
// scale and an offset (the letterbox).
//
// Frames of a game mostly start with the same large, still layers (a table,
// a menu's backdrop) under a few moving things. When a frame's leading plain
// draws (before its first clip or mask) match the previous frames' exactly
// and cover at least the screen, they are drawn once into a cached texture;
// later frames copy it instead, until one of those draws differs. Nothing
// but the draws themselves decides it, so whatever changes shows at once.
#include <SDL_rect.h>

#include <cstdint>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "engine/display/renderer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {

class SdlRenderer final : public Renderer {
 public:
  // Does not own the SDL_Renderer.
  explicit SdlRenderer(SDL_Renderer* r);
  ~SdlRenderer() override;

  // pixel = content * scale + offset; the content area is cleared with the
  // frame's colour, the bands around it with the band colour.
  void setViewport(double scale, double offsetX, double offsetY, double contentWidth, double contentHeight);
  // Colour of the bands outside the content area.
  void setBandColor(Color c) { band_ = c; }

  void beginFrame(Color clear) override;
  void drawTriangles(const Bitmap* bitmap, std::span<const Vertex> vertices, std::span<const int> indices,
                     BlendMode blend) override;
  void pushClip(const Rect& content) override;
  void popClip() override;
  void endFrame() override;
  bool beginLayer() override;
  void endLayer(const Bitmap* mask, std::span<const Vertex> vertices, std::span<const int> indices) override;
  // Name of the SDL render driver ("opengl", "software" ...).
  const char* driverName() const;
  // Forgets the cached leading layers (e.g. the device lost its render
  // targets); the next frames draw everything and cache it again.
  void dropCache();
  // Forgets the kept results of masked layers (same reasons).
  void dropLayers();
  // Number of leading draws the cache holds or will hold from the next frame
  // that starts with them (0 = none), and whether the last frame was drawn
  // from it. For tests and benchmarks.
  // Pixels held in the renderer's textures (bitmaps, the leading cache,
  // mask layers), 4 bytes each: the driver keeps them, on a software GL in
  // main memory. For benchmarks.
  struct TextureUse {
    int count = 0;
    std::size_t bytes = 0;
    std::vector<std::pair<std::string, std::size_t>> largest;  // name, bytes
  };
  TextureUse textureUse() const;
  int cachedDraws() const { return static_cast<int>(cached_.cmds.size()); }
  bool lastFrameFromCache() const { return usedCache_; }

 private:
  // The bitmap's texture, halved `level` times (or finer, if it already is).
  SDL_Texture* texture(const Bitmap& b, int level = 0);
  int reductionFor(const Bitmap& b, std::span<const Vertex> v) const;
  void applyClip();
  SDL_Rect clipPixels() const;
  SDL_Rect layerArea() const;
  void maskOnCpu(const Bitmap* mask, std::span<const Vertex> quad, int slot);
  bool openLayer(int slot);
  void materialise();
  void clearAroundQuad();
  void snapUprightQuad(const Bitmap* bitmap);

  SDL_Renderer* r_;
  double scale_ = 1, ox_ = 0, oy_ = 0, cw_ = 0, ch_ = 0;
  Color band_{0, 0, 0, 1};
  struct Cached {
    SDL_Texture* tex;
    std::int64_t lastFrame;
    std::string name;
    int level;  // halvings of the bitmap's pixels
  };
  std::unordered_map<std::uint64_t, Cached> textures_;
  // A large sheet of which a few frames are drawn (the balls and boards of
  // the game sheet on a table, the one cue of the cue sheet) is uploaded as
  // those frames packed into one texture of its own, each with a texel of
  // its neighbours around it, so filtering reads what it would in the sheet
  // at any scale, and its draws still go out together. Once its frames
  // would need as many texels as the sheet, the sheet is uploaded whole.
  struct AtlasPart {
    SDL_Rect frame;  // the sheet's texels drawn from
    SDL_Point at;    // where the frame's first texel lies in the atlas
    std::int64_t lastFrame;
  };
  struct Atlas {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    std::vector<AtlasPart> parts;
    std::vector<SDL_Rect> free;  // room left
    std::string name;
    bool whole = false;
    std::int64_t lastFrame = 0;
    std::int64_t nextCompaction = 0;
  };
  std::unordered_map<std::uint64_t, Atlas> atlases_;
  // The atlas holding `frame` of `b` (added now if need be), or nullptr when
  // the sheet is to be uploaded whole.
  const AtlasPart* atlasPart(const Bitmap& b, const SDL_Rect& frame, Atlas** atlas);
  bool placeInAtlas(Atlas& a, AtlasPart& p) const;
  bool layoutAtlas(std::vector<AtlasPart>& parts, double limit, Atlas& next) const;
  SDL_Texture* atlasTexture(int w, int h);
  bool rebuildAtlas(Atlas& a, const Bitmap& b, std::vector<AtlasPart> parts);
  void compactAtlas(Atlas& a);
  bool uploadPart(const Atlas& a, const Bitmap& b, const AtlasPart& p);
  // Textures replaced during a frame stay valid until it ends: draws held
  // for the leading cache or batched still point at them.
  void retire(SDL_Texture* t);
  std::vector<SDL_Texture*> retired_;
  std::vector<Rect> clips_;  // pixel rectangles, already intersected
  std::int64_t frame_ = 0;
  std::vector<SDL_Vertex> buffer_;
  void flush();
  void enqueue(SDL_Texture* tex, BlendMode blend, const SDL_Vertex* v, int nv, const int* idx, int ni);
  std::vector<SDL_Vertex> batch_;
  std::vector<int> batchIdx_;
  SDL_Texture* batchTex_ = nullptr;
  BlendMode batchBlend_ = BlendMode::Normal;
  // Offscreen layers for masks: the stack in use and spares to reuse.
  std::vector<SDL_Texture*> layers_, spareLayers_;
  std::int64_t lastLayerFrame_ = 0;  // the frame that last opened a layer
  int layerSupport_ = -1;            // unknown, 0 mask on the CPU, 1 with blend modes

  // What beginFrame() draws before any object: clear colour, bands, size.
  struct Backdrop {
    Color clear, band;
    double scale = 0, ox = 0, oy = 0, cw = 0, ch = 0;
    int w = 0, h = 0;
    bool operator==(const Backdrop& o) const;
  };
  // One draw call, its pixel-space vertices kept in the run's arrays.
  struct Cmd {
    std::uint64_t serial;  // bitmap serial, 0 = flat colour
    SDL_Texture* tex;      // valid during the frame it was recorded in
    BlendMode blend;
    int v0, nv, i0, ni;
    double area;  // pixels covered (overlaps counted twice)
  };
  // The plain draws a frame starts with, up to its first clip or layer.
  struct Run {
    Backdrop backdrop;
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    std::vector<Cmd> cmds;
    bool open = false;
    void reset(const Backdrop& b);
    void append(const Run& from, const Cmd& c);
    bool same(int i, const Run& other) const;
    int commonPrefix(const Run& other) const;
    double area(int n) const;
  };
  void drawBackdrop(const Backdrop& b);
  void closeRun();
  // Stops holding back the frame's first draws: the cache does not fit.
  void release();
  void useCache();
  bool bakeCache();
  void considerCache();

  Run run_, lastRun_, cached_;
  SDL_Texture* cache_ = nullptr;
  bool baked_ = false;      // cache_ holds the pixels of cached_'s draws
  bool holding_ = false;    // the frame's draws so far match the cache: not drawn yet
  bool usedCache_ = false;  // this frame was drawn from the cache
  int lastPrefix_ = -1;
  std::vector<SDL_Vertex> scratch_;

  // Masked layers: a top-level layer's draws are recorded, not drawn, until
  // endLayer(); when they, the mask and the clip are those of the same layer
  // last frame, its kept result is composited again.
  struct LayerEntry {
    Run content;
    std::uint64_t mask = 0;
    std::vector<Vertex> maskQuad;
    std::vector<int> maskIdx;
    SDL_Rect clip{};
    int w = 0, h = 0;
    SDL_Texture* tex = nullptr;  // the result to composite, the clip's size
    bool premultiplied = false;  // a patch of a layer, or masked on the CPU
    SDL_Rect src{}, dst{};
    bool valid = false;
    std::int64_t lastFrame = 0;
    bool matches(const Run& content, std::uint64_t maskSerial, std::span<const Vertex> quad,
                 std::span<const int> quadIdx, const SDL_Rect& clipRect, int ow, int oh) const;
  };
  void keepLayer(int slot, SDL_Texture* tex, bool premultipliedLayer, const SDL_Rect& src, const SDL_Rect& dst);
  void keepPatch(int slot, SDL_Texture* layer, const SDL_Rect& area);
  void compositeLayer(const LayerEntry& e);
  std::vector<LayerEntry> layerCache_;
  std::vector<int> layerSlots_;  // per open layer: its slot to keep, or -1
  int layerIndex_ = 0;           // top-level layers so far this frame
  bool recording_ = false;
  Run rec_;
};

}  // namespace engine
