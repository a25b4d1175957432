/*
 * Passes the file to the engine's decoding check and returns its answer.
 */
#include "game/online/promo/app_wall.h"

#include "engine/display/bitmap_ops.h"

namespace game::online {

bool decodesAsImage(const std::filesystem::path& file) { return engine::decodesAsImage(file); }

}  // namespace game::online
