#pragma once
// A decoded image in memory (RGBA, 8 bits a channel) with its size in
// content units. A "@2x" twin has twice the pixels for the same content size.
//
// A bitmap made with a decoder holds its pixels only while they are wanted:
// releasePixels() frees them (a headless run never draws, and a renderer has
// its own copy once the texture is made) and surface() decodes them again.
// Sizes stay known either way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct SDL_Surface;

namespace engine {

class Bitmap {
 public:
  // Gives the same pixels every time it is called; nullptr when it cannot.
  using Decoder = std::function<SDL_Surface*()>;

  // Takes ownership of `surface` (converted to RGBA32 if needed).
  Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name);
  // The same, and the pixels can be dropped and decoded again by `decoder`.
  Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name, Decoder decoder);
  // Pixels not decoded yet: `decoder` gives them, pixelWidth x pixelHeight,
  // when they are first wanted.
  Bitmap(int pixelWidth, int pixelHeight, double contentWidth, double contentHeight, std::string name, Decoder decoder);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // The pixels, decoded again first when they were released. Throws
  // std::runtime_error naming the bitmap when the decoder fails or its
  // result has another size.
  SDL_Surface* surface() const;
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  double width() const { return width_; }
  double height() const { return height_; }
  const std::string& name() const { return name_; }
  // Unique per bitmap; renderers key their texture caches by it.
  std::uint64_t serial() const { return serial_; }

  // True when the pixels can be released and decoded again.
  bool reloadable() const { return static_cast<bool>(decoder_); }
  bool holdsPixels() const { return surface_ != nullptr; }
  // Frees the pixels of a reloadable bitmap; false (and nothing changes) for
  // one without a decoder.
  bool releasePixels() const;
  // Bytes of decoded pixels all bitmaps hold now (safe on any thread).
  static std::size_t pixelBytesHeld();
  // Frees the pixels of every reloadable bitmap that was not asked for them
  // since the last call (decoded ahead for a scene never shown, say); call it
  // every few seconds on the thread that draws. Returns the bytes freed.
  static std::size_t releaseIdlePixels();

 private:
  mutable SDL_Surface* surface_;
  int pixelWidth_ = 0, pixelHeight_ = 0;
  double width_, height_;
  std::string name_;
  std::uint64_t serial_;
  Decoder decoder_;
  mutable bool used_ = true;  // surface() called since the last releaseIdlePixels()
};

}  // namespace engine
