// The window back end under SDL's dummy video driver: real SDL events in,
// engine touches and keys out.
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"

using namespace engine;

namespace {

void push(const SDL_Event& e) {
  SDL_Event copy = e;
  ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

SDL_Event mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = 0;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
  }
  return e;
}

SDL_Event key(Uint32 type, SDL_Keycode k) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = k;
  return e;
}

}  // namespace

TEST(SdlBackend, MouseIsTouchZeroAndEscapeIsTheBackKey) {
  EngineConfig cfg;
  cfg.headless = false;
  cfg.screenWidth = 960;  // 480x320 content at 2 px a unit
  cfg.screenHeight = 640;
  Engine e(cfg);
  ASSERT_FALSE(e.backend().isHeadless());
  ASSERT_EQ(e.stage().width(), 480);
  std::vector<std::string> got;
  auto* r = e.stage().sceneLayer().make<RectShape>(480, 320);
  r->setPosition(240, 160);
  r->addTouchListener([&](const TouchEvent& t) {
    got.push_back(std::string(toString(t.phase)) + " " + std::to_string(t.id) + " " + std::to_string(int(t.x)) + "," +
                  std::to_string(int(t.y)));
    return true;
  });
  e.events().addListener("key", [&](const nlohmann::json& p) {
    got.push_back(p["keyName"].get<std::string>() + " " + p["phase"].get<std::string>());
    return true;
  });
  push(mouse(SDL_MOUSEMOTION, 10, 10));  // no button: not a touch
  push(mouse(SDL_MOUSEBUTTONDOWN, 200, 100));
  push(mouse(SDL_MOUSEMOTION, 300, 100));
  push(mouse(SDL_MOUSEBUTTONUP, 300, 120));
  push(key(SDL_KEYDOWN, SDLK_ESCAPE));
  push(key(SDL_KEYUP, SDLK_ESCAPE));
  push(key(SDL_KEYDOWN, SDLK_a));  // other keys are not the back key
  e.runFrame();
  EXPECT_EQ(got,
            (std::vector<std::string>{"began 0 100,50", "moved 0 150,50", "ended 0 150,60", "back down", "back up"}));
  // A finger is a touch of its own (ids from 1), in normalised coordinates.
  got.clear();
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 77;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.25f;
  push(f);
  f.type = SDL_FINGERUP;
  push(f);
  e.runFrame();
  EXPECT_EQ(got, (std::vector<std::string>{"began 1 240,80", "ended 1 240,80"}));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  e.runFrame();
  EXPECT_TRUE(e.loop().quitRequested());
}
