/*
 * In Emscripten builds this calls the page's persistFiles if defined; other builds do nothing.
 */
#include "engine/core/durable_storage.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

EM_JS(void, persistPageFiles, (), {
  if (Module.persistFiles) Module.persistFiles();
});
#endif

namespace engine {

void documentsChanged() {
#ifdef __EMSCRIPTEN__
  persistPageFiles();
#endif
}

}  // namespace engine
