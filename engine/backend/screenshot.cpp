/*
 * Draws the stage a second time through a temporary software renderer bound to an RGBA surface,
 * using the stage's own letterbox, and saves that surface as a PNG.
 */
#include "engine/backend/screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "engine/display/sdl_renderer.h"
#include "engine/display/stage.h"

namespace engine {

void saveScreenshot(Stage& stage, const std::string& pngPath) {
  const int w = stage.pixelWidth(), h = stage.pixelHeight();
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) throw std::runtime_error("screenshot " + pngPath + ": " + SDL_GetError());
  SDL_Renderer* sw = SDL_CreateSoftwareRenderer(surface);
  if (!sw) {
    SDL_FreeSurface(surface);
    throw std::runtime_error("screenshot " + pngPath + ": " + SDL_GetError());
  }
  {
    // The inner scope destroys r before sw, because textures it made belong to sw.
    SdlRenderer r(sw);
    const Letterbox& lb = stage.letterbox();
    r.setViewport(lb.scale, lb.offsetX, lb.offsetY, stage.width(), stage.height());
    stage.render(r);
    SDL_RenderPresent(sw);
  }
  SDL_DestroyRenderer(sw);
  // The pixels sit in the surface, so they outlast the renderer.
  const int rc = IMG_SavePNG(surface, pngPath.c_str());
  SDL_FreeSurface(surface);
  if (rc != 0) throw std::runtime_error("screenshot " + pngPath + ": " + IMG_GetError());
}

}  // namespace engine
