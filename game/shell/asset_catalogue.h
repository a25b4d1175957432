#pragma once
// Every image sheet, sequence table and sound the scenes share, loaded once at
// start-up. Scenes address frames through these objects and never load a
// sheet or a sound of their own.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/image_sheet.h"

namespace engine {
class Assets;
namespace audio {
class Audio;
struct Sound;
}  // namespace audio
}  // namespace engine

namespace game {

// One frame table module and the sheet built from it.
struct SheetInfo {
  std::string module;    // "buttonSheet", "gameSheet", "cues", "storeSheet", "explosion"
  nlohmann::json table;  // the module's JSON: "image", "sheet", "frameIndex", ...

  // The module's "sheet" object (frames, sheetContentWidth, sheetContentHeight).
  const nlohmann::json& getSheet() const { return table.at("sheet"); }
  // Frame number (1-based) of a frame name such as "eightBall@2x"; nothing for
  // a name the table does not hold.
  std::optional<int> getFrameIndex(const std::string& frameName) const;
};

// Sequence time and loop count of the catalogue's one-frame sequences.
inline constexpr double CATALOGUE_SEQUENCE_MS = 400;
inline constexpr int CATALOGUE_SEQUENCE_LOOPS = 1;

struct AssetCatalogue {
  // Image sheets (shared textures) and their frame tables.
  std::shared_ptr<engine::ImageSheet> buttonSheet, gameSheet, cueSheet, storeSheet, flashSheet;
  SheetInfo buttonSheetInfo, gameSheetInfo, cueSheetInfo, storeSheetInfo, flashSheetInfo;
  // One sequence per frame, in frame order; the flash sheet has none.
  std::vector<engine::SequenceDef> buttonSequenceData, gameSequenceData, cueSequenceData, storeSequenceData;

  // Sounds. Owned by the engine's audio; valid for the whole run.
  using SoundRef = const engine::audio::Sound*;
  SoundRef cueShotSFX = nullptr, ballCollsionSFX = nullptr, niceShotSFX = nullptr, potSFX = nullptr, foulSFX = nullptr,
           clickSFX = nullptr, winSFX = nullptr, crowdSFX = nullptr, bombSFX = nullptr;
  SoundRef yeahSFX1 = nullptr, yeahSFX2 = nullptr, yeahSFX3 = nullptr, yeahSFX4 = nullptr, yeahSFX5 = nullptr,
           yeahSFX6 = nullptr, yeahSFX7 = nullptr, yeahSFX8 = nullptr;
  std::vector<SoundRef> yeahs;   // yeahSFX1..5
  std::vector<SoundRef> yeahs2;  // yeahSFX6..8
  // Music: always on the music channel. The three are one sound.
  SoundRef bgMusic = nullptr, menuMusic = nullptr, notFoundSFX = nullptr;
  SoundRef readySFX = nullptr;
  SoundRef count1SFX = nullptr, count2SFX = nullptr, count3SFX = nullptr, count4SFX = nullptr, count5SFX = nullptr;

  // Every sound by its global name, for lookups by name (automation, tests).
  std::vector<std::pair<std::string, SoundRef>> soundsByName() const;
};

// Frames each catalogue sheet must hold; the flash sheet needs at least this many.
inline constexpr int BUTTON_SHEET_FRAMES = 36;
inline constexpr int GAME_SHEET_FRAMES = 67;
inline constexpr int CUE_SHEET_FRAMES = 160;
inline constexpr int STORE_SHEET_FRAMES = 8;
inline constexpr int FLASH_SHEET_MIN_FRAMES = 30;

// Loads the whole catalogue from the resource directory. A missing or
// unreadable file, or a sheet with the wrong number of frames, throws
// engine::AssetError naming it.
AssetCatalogue loadAssetCatalogue(engine::Assets& assets, engine::audio::Audio& audio);

// The one-frame sequences of a sheet: the table's sequence names, each on its
// own frame, CATALOGUE_SEQUENCE_MS long, looping CATALOGUE_SEQUENCE_LOOPS
// times. Throws engine::AssetError when the table does not name one sequence
// per frame in frame order.
std::vector<engine::SequenceDef> catalogueSequences(const engine::ImageSheet& sheet);

}  // namespace game
