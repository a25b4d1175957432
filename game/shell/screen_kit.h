#pragma once
// Small pieces every menu screen uses: sprites from the catalogue's sheets,
// the darkening sprite button, scene changes that tolerate scenes not built
// yet, the bubble entrance and the music restart after a table mode starts.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/group.h"
#include "engine/display/image_sheet.h"
#include "engine/display/sprite.h"
#include "engine/scene/scene_manager.h"
#include "game/shell/asset_catalogue.h"

namespace game {

class App;

// The device back key ("backToPrevScene") while a screen is shown: listen()
// at "show" (did), stop() at "hide" (will) and on destroy. A second listen()
// while listening keeps the one listener; `onBack` runs with the screen's
// view alive only (`owner`, its liveness token) and says whether it handled
// the key.
class BackKey {
 public:
  explicit BackKey(App& app) : app_(app) {}
  BackKey(const BackKey&) = delete;
  BackKey& operator=(const BackKey&) = delete;
  void listen(std::function<bool()> onBack, std::weak_ptr<void> owner);
  void stop();
  bool listening() const { return id_ != 0; }

 private:
  App& app_;
  int id_ = 0;
};

// A sprite of `sheet` showing sequence `seq`, added to `parent`.
engine::Sprite* addSprite(engine::Group& parent, const std::shared_ptr<engine::ImageSheet>& sheet,
                          const std::vector<engine::SequenceDef>& sequences, const std::string& seq);

// Scales obj so its box is w x h content units.
void sizeTo(engine::DisplayObject& obj, double w, double h);

// Scales obj uniformly to the largest size that fits inside w x h, so its
// art keeps its proportions.
void fitInside(engine::DisplayObject& obj, double w, double h);

// A w x h box drawn from the first frame of sequence `seq` without stretching
// its rounded corners: the frame is cut `inset` units in from each edge, the
// corners keep their size (shrunk evenly when the box is smaller than two of
// them), the edges stretch along their length and the middle both ways. The
// group is centred on its position, as a sprite is.
engine::Group* addNineSlice(engine::Group& parent, const std::shared_ptr<engine::ImageSheet>& sheet,
                            const std::vector<engine::SequenceDef>& sequences, const std::string& seq, double w,
                            double h, double inset);

// The menus' button: takes the touch focus when pressed, darkens to half
// brightness while the finger is on it and calls onRelease when the touch
// ends on it.
void makeSpriteButton(engine::Sprite& button, std::function<void()> onRelease);

// Goes to `name` when that scene exists. Scenes of modes that have not been
// built yet are not registered: then one log line, and the app stays where
// it is. True when the scene change started.
bool gotoSceneIfBuilt(App& app, const std::string& name, const engine::GotoOptions& options);

// The bubble entrance: visible, scale x 0.2, then 1.3 (300 ms, ease-in
// quadratic), 0.8, 1.2, 0.9 and 1 (200 ms each); `done` runs at the end.
void bubble(App& app, engine::DisplayObject& target, std::function<void()> done = {});

// Nothing when the record's sound is off; else, `delayMs` later, channel 1
// plays `music` for ever at full volume with a 1000 ms fade-in. The delay is
// not bound to a scene: it runs after the screen that asked for it is gone.
void playMusicAfter(App& app, AssetCatalogue::SoundRef music, double delayMs = 600);

// Nothing when the record's sound is off; else channel 1 fades out over
// 500 ms and, 600 ms later, plays `music` as playMusicAfter does.
void switchMusic(App& app, AssetCatalogue::SoundRef music);

// After a table mode starts: switchMusic to the in-game music.
void restartMusicForTable(App& app);

}  // namespace game
