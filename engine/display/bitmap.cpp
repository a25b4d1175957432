/*
 * Owns SDL surfaces in one pixel format and lets those with a decoder come and go. surface()
 * brings pixels in and marks them used; releasePixels() and releaseIdlePixels() take them out.
 * Both directions adjust a shared byte count, and constructors and the destructor maintain a
 * locked set of live bitmaps for the idle sweep.
 */
#include "engine/display/bitmap.h"

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace engine {
namespace {
std::atomic<std::uint64_t> nextSerial{1};
std::atomic<std::size_t> heldBytes{0};

// Live bitmaps, for releaseIdlePixels(); images are decoded on worker threads too.
std::mutex liveMutex;
// Allocated once and not destroyed, so a bitmap that dies during static destruction can still
// remove itself.
std::unordered_set<const Bitmap*>& live() {
  static auto* set = new std::unordered_set<const Bitmap*>;
  return *set;
}
void enlist(const Bitmap* b) {
  std::lock_guard<std::mutex> lock(liveMutex);
  live().insert(b);
}

// Zero for null, so subtracting the size of pixels already released changes nothing.
std::size_t bytesOf(const SDL_Surface* s) { return s ? static_cast<std::size_t>(s->pitch) * s->h : 0; }

// Takes `s` and returns it as RGBA32 (freed when it had to be converted).
SDL_Surface* asRgba32(SDL_Surface* s, const std::string& name) {
  if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!converted) throw std::runtime_error("Bitmap: cannot convert " + name + ": " + SDL_GetError());
  return converted;
}
}  // namespace

Bitmap::Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name)
    : Bitmap(surface, contentWidth, contentHeight, std::move(name), Decoder{}) {}

Bitmap::Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name, Decoder decoder)
    : surface_(surface),
      width_(contentWidth),
      height_(contentHeight),
      name_(std::move(name)),
      serial_(nextSerial++),
      decoder_(std::move(decoder)) {
  if (!surface_) throw std::invalid_argument("Bitmap: null surface for " + name_);
  surface_ = asRgba32(surface_, name_);
  pixelWidth_ = surface_->w;
  pixelHeight_ = surface_->h;
  heldBytes += bytesOf(surface_);
  // Comes after the checks that throw: a failed constructor runs no destructor, and the set would
  // keep a dangling pointer.
  enlist(this);
}

Bitmap::Bitmap(int pixelWidth, int pixelHeight, double contentWidth, double contentHeight, std::string name,
               Decoder decoder)
    : surface_(nullptr),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      width_(contentWidth),
      height_(contentHeight),
      name_(std::move(name)),
      serial_(nextSerial++),
      decoder_(std::move(decoder)) {
  if (!decoder_) throw std::invalid_argument("Bitmap: no pixels and no decoder for " + name_);
  if (pixelWidth_ < 1 || pixelHeight_ < 1) throw std::invalid_argument("Bitmap: empty size for " + name_);
  enlist(this);
}

// Leaves the set before the surface is freed, so a sweep cannot reach a bitmap that is being torn
// down.
Bitmap::~Bitmap() {
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    live().erase(this);
  }
  heldBytes -= bytesOf(surface_);
  SDL_FreeSurface(surface_);
}

std::size_t Bitmap::pixelBytesHeld() { return heldBytes; }

std::size_t Bitmap::releaseIdlePixels() {
  std::lock_guard<std::mutex> lock(liveMutex);
  std::size_t freed = 0;
  for (const Bitmap* b : live()) {
    if (!b->surface_ || !b->decoder_) continue;
    // Pixels go on the second sweep after their last use: the first clears the mark, the next
    // frees them. A new bitmap starts marked and so survives its first sweep.
    if (b->used_) {
      b->used_ = false;
    } else {
      freed += bytesOf(b->surface_);
      b->releasePixels();
    }
  }
  return freed;
}

SDL_Surface* Bitmap::surface() const {
  used_ = true;
  if (surface_) return surface_;
  SDL_Surface* s = decoder_();
  if (!s) throw std::runtime_error("Bitmap: cannot decode " + name_ + " again: " + SDL_GetError());
  s = asRgba32(s, name_);
  // The size was already given out through the getters, so a decode with another size is refused.
  if (s->w != pixelWidth_ || s->h != pixelHeight_) {
    SDL_FreeSurface(s);
    throw std::runtime_error("Bitmap: " + name_ + " changed size since it was loaded");
  }
  surface_ = s;
  heldBytes += bytesOf(surface_);
  return surface_;
}

// Pointers obtained from surface() earlier become invalid. Calling it again on released pixels is
// harmless and still returns true.
bool Bitmap::releasePixels() const {
  if (!decoder_) return false;
  heldBytes -= bytesOf(surface_);
  SDL_FreeSurface(surface_);
  surface_ = nullptr;
  return true;
}

}  // namespace engine
