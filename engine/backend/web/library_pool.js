// JavaScript the browser build links in. SDL's own JavaScript calls
// emscripten helpers that emscripten includes only when something depends on
// them; this function carries that dependency.
mergeInto(LibraryManager.library, {
  pool_web_keep_sdl_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  pool_web_keep_sdl_helpers: function () {},
});
