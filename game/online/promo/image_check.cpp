#include <SDL_image.h>

#include "game/online/promo/app_wall.h"

namespace game::online {

bool decodesAsImage(const std::filesystem::path& file) {
  SDL_Surface* s = IMG_Load(file.string().c_str());
  if (s == nullptr) return false;
  const bool ok = s->w > 0 && s->h > 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace game::online
