#pragma once
// The online table's own screen parts, drawn in gameScene4: the player
// boards (tapping a name opens its profile card), the quick messages and
// the chat bubble, the notice banner, the waiting spinner, the clock alert,
// and, inside the scene rather than as overlays, the strike point chooser,
// the pause group (the game runs on behind it) and the result screen.
//
// The scene owns one OnlineHud and calls it; what the HUD needs from the
// frame comes through OnlineHudHooks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/timers.h"
#include "engine/display/group.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "game/modes/rules/shot_record.h"
#include "game/shell/asset_catalogue.h"

namespace engine {
namespace platform {
class Leaderboard;
}
namespace ui {
class ListView;
class Spinner;
}  // namespace ui
}  // namespace engine

namespace game {

class App;
class TableScene;

// The online strike point chooser's disc radius is POOL_RADIUS; the "ok"
// under it counts only for a touch that began this far below the centre.
inline constexpr double CP_OK_MIN_START_DY = 104;

// The result screen's accuracy: 100 before any strike, else
// (potted + 1) x 100 / shots, capped at 100, as "%5.2f".
// A sprite from whichever sheet holds the sequence; an empty group stands in
// when no sheet has it, so a missing frame never stops a match.
engine::DisplayObject* onlineArt(engine::Group& parent, const AssetCatalogue& c, const std::string& seq);

std::string onlineAccuracy(int userPotted, int userShots);

// The music change of the online table: when sound is on, channel 1 fades
// out over 500 ms, then after 600 ms plays `music` for ever at full volume
// with a 1000 ms fade-in.
void changeMusic(App& app, AssetCatalogue::SoundRef music);

struct OnlineHudHooks {
  std::function<void(const std::string&)> sendChat;  // STATE_CHAT to the opponent
  std::function<void()> leaveMatch;                  // the pause group's "YES"
  std::function<nlohmann::json()> opponentInfo;      // the opponent's card record (null: none)
  std::function<int()> userPotted;                   // own balls down this frame
};

class OnlineHud {
 public:
  // Builds the boards, the chat and the banner into the scene's hudGroup
  // and the pause, contact point and result groups into `view` (in that
  // order, so what the scene adds to `view` afterwards lies above them).
  OnlineHud(App& app, TableScene& scene, engine::Group& view, OnlineHudHooks hooks);
  ~OnlineHud();
  OnlineHud(const OnlineHud&) = delete;
  OnlineHud& operator=(const OnlineHud&) = delete;

  // The opponent's name label (made by the scene): placed on the right
  // board; touching it opens the opponent's profile card.
  void attachOpponentLabel(engine::Text& label);

  // Every showing of the scene: all parts at rest and hidden.
  void reset();
  // The scene has gone: the result group hidden, the banner ad removed.
  void onHidden();

  // --- functions of the online hudGroup ---
  void showChatBox(const std::string& text, const std::string& who);
  void hideChatBox();
  void showMainInfo(const std::string& text);
  void hideMainInfo();
  void showSpinner();
  void hideSpinner();
  void showClockIcon();
  void hideClockIcon();
  // The quick message list, shown or hidden by a 300 ms fade.
  void toggleMessageList();
  // A quick message chosen from the list (row n, 1-based).
  void chooseMessage(int n);

  // --- the scene's groups ---
  // withExtras: the pause button (banner ad); the back key shows it bare.
  void showPauseGroup(bool withExtras = true);
  void hidePauseGroup(bool withExtras = true);
  void showCpSelGroup();
  void hideCpSelGroup();
  // As the chooser's own "close": the marker's offset applied, then hidden.
  void closeCpSelGroup();
  // "win" or "lose".
  void showGameOverlay(const std::string& result);
  void hideGameOverlayer();

  // A won frame's total for the platform's leaderboard.
  void submitWin(int totalWin);

  // Where the row of own potted balls may begin (right of the message
  // button) and the opponent's row must end (left of its avatar).
  double userPottedLeft() const;
  double botPottedRight() const;
  // The potted balls' icons on the boards, side by side at their own width
  // (the table's scale); trimmed from the end, never reordered.
  void addPottedIcon(game::rules::Player p, int ball, double scale);
  void trimPottedIcons(game::rules::Player p, std::size_t keep);
  const std::vector<int>& pottedIcons(game::rules::Player p) const {
    return p == game::rules::Player::User ? userIcons_ : botIcons_;
  }
  // The icons' bounds, {"user": [...], "bot": [...]}.
  nlohmann::json pottedBounds() const;

  bool pauseShown() const { return pauseShown_; }
  bool cpShown() const { return cpShown_; }
  bool resultShown() const { return resultShown_; }
  void dump(nlohmann::json& out) const;

 private:
  void buildBoards(engine::Group& hud);
  void buildChat(engine::Group& hud);
  void buildBanner(engine::Group& hud);
  void buildClockAlert(engine::Group& hud);
  void buildPauseGroup(engine::Group& view);
  void buildCpSelGroup(engine::Group& view);
  void buildResultGroup(engine::Group& view);
  void openCard(const nlohmann::json& params);
  void fade(engine::DisplayObject& obj, double alpha, double ms, bool outExpo = false, std::function<void()> done = {});
  void toggleSound();
  void shakeClock();
  void applyCpOffset();
  void changeMusicToMenu();
  void cancelTimer(engine::Timers::TimerId& id);

  App& app_;
  TableScene& scene_;
  OnlineHudHooks hooks_;
  std::unique_ptr<engine::platform::Leaderboard> leaderboard_;

  engine::Text* meLabel_ = nullptr;
  engine::Text* opponentLabel_ = nullptr;
  engine::Sprite* messageBtn_ = nullptr;
  engine::Sprite* myIcon_ = nullptr;
  engine::Sprite* theirIcon_ = nullptr;
  engine::ui::ListView* msgList_ = nullptr;
  bool listShowing_ = false;
  engine::Group* chatBox_ = nullptr;
  engine::Text* chatText_ = nullptr;
  engine::DisplayObject* chatBubble_ = nullptr;
  std::string chatWho_;
  engine::Timers::TimerId chatTimer_ = 0;
  engine::Group* banner_ = nullptr;
  engine::Text* bannerText_ = nullptr;
  double bannerRestX_ = 0, bannerShownX_ = 0;
  engine::Timers::TimerId bannerTimer_ = 0;
  engine::ui::Spinner* spinner_ = nullptr;
  engine::Group* clockAlert_ = nullptr;
  engine::Sprite* alertClk_ = nullptr;
  engine::Timers::TimerId clockShakeTimer_ = 0;
  int clockShakes_ = 0;

  engine::Group* pauseGroup_ = nullptr;
  engine::Sprite* soundBtn_ = nullptr;
  bool pauseShown_ = false;
  bool bannerAdShown_ = false;
  engine::Group* cpGroup_ = nullptr;
  engine::Sprite* cpMarker_ = nullptr;
  bool cpShown_ = false;
  engine::Group* resultGroup_ = nullptr;
  engine::Sprite* resultTitle_ = nullptr;
  engine::Text* accuracyText_ = nullptr;
  engine::Text* cuesText_ = nullptr;
  engine::Text* timeText_ = nullptr;
  engine::Text* winsText_ = nullptr;
  bool resultShown_ = false;
  std::string result_;
  std::vector<int> userIcons_, botIcons_;
  std::vector<engine::DisplayObject*> userIconSprites_, botIconSprites_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace game
