#pragma once
// A decoded image in memory (RGBA, 8 bits a channel) with its size in
// content units. A "@2x" twin has twice the pixels for the same content size.
#include <cstdint>
#include <string>

struct SDL_Surface;

namespace engine {

class Bitmap {
 public:
  // Takes ownership of `surface` (converted to RGBA32 if needed).
  Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  SDL_Surface* surface() const { return surface_; }
  int pixelWidth() const;
  int pixelHeight() const;
  double width() const { return width_; }
  double height() const { return height_; }
  const std::string& name() const { return name_; }
  // Unique per bitmap; renderers key their texture caches by it.
  std::uint64_t serial() const { return serial_; }

 private:
  SDL_Surface* surface_;
  double width_, height_;
  std::string name_;
  std::uint64_t serial_;
};

}  // namespace engine
