/*
 * Connects an SDL window to the engine: input events become queued touches and keys in content
 * coordinates, and the stage is drawn through one SdlRenderer kept for the life of the window.
 * Mouse and finger positions arrive in different units, and both are turned into screen pixels
 * before the stage maps them through its letterbox. present and captureFrame set the viewport from
 * that letterbox before each draw, so a resize handled in pollInput shows in the next frame.
 * waitForNextFrame carries its timing error from one call to the next.
 */
#include "engine/backend/sdl_backend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <malloc.h>

#include <map>
#include <stdexcept>

#include "engine/backend/engine.h"
#include "engine/display/sdl_renderer.h"

namespace engine {
namespace {

// SDL finger ids are arbitrary 64-bit numbers; touches get small ids from 1.
int fingerTouchId(SDL_FingerID f) {
  // Entries stay for the whole run, so a finger id seen again gets its old number. The first
  // finger gets 1 and the second 2, which leaves 0 to the mouse.
  static std::map<SDL_FingerID, int> ids;
  auto it = ids.find(f);
  if (it != ids.end()) return it->second;
  const int id = static_cast<int>(ids.size()) + 1;
  ids[f] = id;
  return id;
}

}  // namespace

SdlBackend::SdlBackend(const std::string& title, int pxW, int pxH) {
  // Decoded images and their upload copies come and go in blocks of
  // megabytes. glibc would raise its mmap threshold after the first such
  // free and serve the next ones from a heap it never gives back, so every
  // visit to a scene would leave the process larger: keep large blocks
  // mapped on their own, returned to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Free memory at the top of the heap goes back to the system once it passes this size.
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Touches arrive as finger events; do not also turn them into mouse clicks.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // Makes Android deliver the back button as SDLK_AC_BACK, which pollInput turns into the "back"
  // key, instead of leaving the app.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pxW, pxH,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  // Tries the GPU with vsync first and falls back to software drawing where no accelerated driver
  // works.
  sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!sdl_) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl_) throw std::runtime_error(std::string("cannot create a renderer: ") + SDL_GetError());
  renderer_ = std::make_unique<SdlRenderer>(sdl_);
  lastTicks_ = SDL_GetPerformanceCounter();
}

SdlBackend::~SdlBackend() {
  // Goes first because its textures belong to sdl_, which in turn draws into window_.
  renderer_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int SdlBackend::pixelWidth() const {
  int w = 0, h = 0;
  // The output size is in real pixels; on a high-DPI screen it is larger than the window size.
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  return w;
}

int SdlBackend::pixelHeight() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  return h;
}

double SdlBackend::pointsToPixels() const {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  // A window 800 points wide with 1600 pixels of output gives 2.0. A width of 0 gives 1.0 instead
  // of a division by zero.
  return ww > 0 ? static_cast<double>(pixelWidth()) / ww : 1.0;
}

void SdlBackend::toggleFullscreen() {
  // The desktop flag contains the plain fullscreen bit, so this is true in either fullscreen mode.
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlBackend::pollInput(Engine& engine) {
  Stage& stage = engine.stage();
  // Mouse positions come in window points and need this factor: at 2.0, point 100 is pixel 200.
  const double k = pointsToPixels();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        engine.quit();
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        renderer_->dropCache();  // their textures' pixels are gone
        renderer_->dropLayers();
        break;
      case SDL_WINDOWEVENT:
        // SIZE_CHANGED also comes for changes made by the program, such as the F11 toggle; SDL's
        // RESIZED event would miss those.
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) stage.resizeScreen(pixelWidth(), pixelHeight());
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION: {
        // Motion and button events are different members of the union, so each is read through its
        // own type. SDL_TOUCH_MOUSEID marks mouse events made from touches, which the finger cases
        // already deliver.
        if (ev.type == SDL_MOUSEMOTION ? ev.motion.which == SDL_TOUCH_MOUSEID : ev.button.which == SDL_TOUCH_MOUSEID)
          break;
        const bool motion = ev.type == SDL_MOUSEMOTION;
        if (!motion && ev.button.button != SDL_BUTTON_LEFT) break;
        const int px = motion ? ev.motion.x : ev.button.x, py = motion ? ev.motion.y : ev.button.y;
        const Point p = stage.screenToContent(px * k, py * k);
        if (ev.type == SDL_MOUSEBUTTONDOWN) {
          mouseDown_ = true;
          engine.queueTouch(TouchPhase::Began, 0, p.x, p.y);
        } else if (ev.type == SDL_MOUSEBUTTONUP && mouseDown_) {
          mouseDown_ = false;
          engine.queueTouch(TouchPhase::Ended, 0, p.x, p.y);
        } else if (motion && mouseDown_) {
          engine.queueTouch(TouchPhase::Moved, 0, p.x, p.y);
        }
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger positions are fractions of the window, so they are scaled by the pixel size and
        // not by k: 0.5 on a 1136 pixel wide screen is 568.
        const Point p = stage.screenToContent(ev.tfinger.x * stage.pixelWidth(), ev.tfinger.y * stage.pixelHeight());
        const TouchPhase ph = ev.type == SDL_FINGERDOWN ? TouchPhase::Began
                              : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
        engine.queueTouch(ph, fingerTouchId(ev.tfinger.fingerId), p.x, p.y);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SDL_Keycode key = ev.key.keysym.sym;
        const bool down = ev.type == SDL_KEYDOWN;
        if (key == SDLK_F11 && down && !ev.key.repeat) toggleFullscreen();
        // Both press and release are queued; auto-repeat of a held key is not.
        if ((key == SDLK_ESCAPE || key == SDLK_AC_BACK) && !ev.key.repeat) engine.queueKey("back", down);
        break;
      }
      default:
        break;
    }
  }
}

void SdlBackend::present(Stage& stage) {
  const Letterbox& lb = stage.letterbox();
  renderer_->setViewport(lb.scale, lb.offsetX, lb.offsetY, stage.width(), stage.height());
  stage.render(*renderer_);
  SDL_RenderPresent(sdl_);
}

void SdlBackend::waitForNextFrame() {
  // Keep the virtual clock near real time: sleep when ahead, and let the
  // caller run frames back to back when behind (capped, after a stall).
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  const std::uint64_t now = SDL_GetPerformanceCounter();
  const double elapsed = static_cast<double>(now - lastTicks_) * 1000.0 / freq;
  lastTicks_ = now;
  // Each call owes one frame of about 16.67 ms. If 10 ms have passed, the balance falls by 6.67;
  // starting from 0, that asks for a 6 ms sleep.
  behindMs_ += elapsed - 1000.0 / 60.0;
  // After a long stall at most 100 ms, or six frames, are caught up.
  if (behindMs_ > 100) behindMs_ = 100;
  if (behindMs_ < 0) {
    SDL_Delay(static_cast<Uint32>(-behindMs_));
    const std::uint64_t after = SDL_GetPerformanceCounter();
    // Adds the time really slept, so oversleeping is made up later: a 7 ms sleep against -6.67
    // leaves 0.33.
    behindMs_ += static_cast<double>(after - lastTicks_) * 1000.0 / freq;
    lastTicks_ = after;
  }
}

}  // namespace engine

namespace engine {

const char* SdlBackend::rendererName() const { return renderer_->driverName(); }

bool SdlBackend::captureFrame(Stage& stage, const std::string& pngPath) {
  const Letterbox& lb = stage.letterbox();
  renderer_->setViewport(lb.scale, lb.offsetX, lb.offsetY, stage.width(), stage.height());
  stage.render(*renderer_);
  const int w = pixelWidth(), h = pixelHeight();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) throw std::runtime_error("screenshot " + pngPath + ": " + SDL_GetError());
  // Reads back before any SDL_RenderPresent, after which the back buffer's contents are undefined.
  // A failed read returns false, while a failed save throws.
  const bool read = SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
  const bool saved = read && IMG_SavePNG(s, pngPath.c_str()) == 0;
  SDL_FreeSurface(s);
  if (!read) return false;
  if (!saved) throw std::runtime_error("screenshot " + pngPath + ": " + IMG_GetError());
  return true;
}

}  // namespace engine
