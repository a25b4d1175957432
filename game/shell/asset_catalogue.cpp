#include "game/shell/asset_catalogue.h"

#include <string_view>

#include "engine/audio/audio.h"
#include "engine/display/assets.h"

namespace game {

namespace {

struct SheetSpec {
  const char* module;   // frame table module, assets/<module>.json
  const char* image;    // the image file the table must name
  int frames;           // exact count, or the minimum when atLeast
  bool atLeast;
};

void loadSheet(engine::Assets& assets, const SheetSpec& spec, std::shared_ptr<engine::ImageSheet>& sheet,
               SheetInfo& info) {
  const std::string file = std::string(spec.module) + ".json";
  info.module = spec.module;
  info.table = assets.loadJson(file);
  const std::string where = assets.resolve(file).string();
  if (!info.table.is_object() || !info.table.contains("image") || info.table["image"] != spec.image)
    throw engine::AssetError(where + ": \"image\" must be \"" + spec.image + "\"");
  sheet = assets.sheet(file);
  const int n = sheet->frameCount();
  if (spec.atLeast ? n < spec.frames : n != spec.frames)
    throw engine::AssetError(where + ": " + std::to_string(n) + " frames, " + (spec.atLeast ? "at least " : "") +
                             std::to_string(spec.frames) + " expected");
}

}  // namespace

std::optional<int> SheetInfo::getFrameIndex(const std::string& frameName) const {
  const auto index = table.find("frameIndex");
  if (index == table.end() || !index->is_object()) return std::nullopt;
  const auto it = index->find(frameName);
  if (it == index->end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

std::vector<engine::SequenceDef> catalogueSequences(const engine::ImageSheet& sheet) {
  const auto& listed = sheet.sequences();
  if (static_cast<int>(listed.size()) != sheet.frameCount())
    throw engine::AssetError(sheet.name() + ": " + std::to_string(listed.size()) + " sequences for " +
                             std::to_string(sheet.frameCount()) + " frames");
  std::vector<engine::SequenceDef> out;
  out.reserve(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const int frame = static_cast<int>(i) + 1;
    if (listed[i].frames != std::vector<int>{frame})
      throw engine::AssetError(sheet.name() + ": sequence \"" + listed[i].name + "\" must show frame " +
                               std::to_string(frame) + " only");
    out.push_back(engine::SequenceDef{listed[i].name, {frame}, CATALOGUE_SEQUENCE_MS, CATALOGUE_SEQUENCE_LOOPS});
  }
  return out;
}

std::vector<std::pair<std::string, AssetCatalogue::SoundRef>> AssetCatalogue::soundsByName() const {
  return {{"cueShotSFX", cueShotSFX}, {"ballCollsionSFX", ballCollsionSFX}, {"niceShotSFX", niceShotSFX},
          {"potSFX", potSFX},         {"foulSFX", foulSFX},                 {"clickSFX", clickSFX},
          {"winSFX", winSFX},         {"crowdSFX", crowdSFX},               {"bombSFX", bombSFX},
          {"yeahSFX1", yeahSFX1},     {"yeahSFX2", yeahSFX2},               {"yeahSFX3", yeahSFX3},
          {"yeahSFX4", yeahSFX4},     {"yeahSFX5", yeahSFX5},               {"yeahSFX6", yeahSFX6},
          {"yeahSFX7", yeahSFX7},     {"yeahSFX8", yeahSFX8},               {"bgMusic", bgMusic},
          {"menuMusic", menuMusic},   {"notFoundSFX", notFoundSFX},         {"readySFX", readySFX},
          {"count1SFX", count1SFX},   {"count2SFX", count2SFX},             {"count3SFX", count3SFX},
          {"count4SFX", count4SFX},   {"count5SFX", count5SFX}};
}

AssetCatalogue loadAssetCatalogue(engine::Assets& assets, engine::audio::Audio& audio) {
  AssetCatalogue c;
  loadSheet(assets, {"buttonSheet", "IMG/buttonSheet.png", BUTTON_SHEET_FRAMES, false}, c.buttonSheet,
            c.buttonSheetInfo);
  loadSheet(assets, {"gameSheet", "IMG/gameSheet.png", GAME_SHEET_FRAMES, false}, c.gameSheet, c.gameSheetInfo);
  loadSheet(assets, {"cues", "IMG/cues.png", CUE_SHEET_FRAMES, false}, c.cueSheet, c.cueSheetInfo);
  loadSheet(assets, {"storeSheet", "IMG/storeSheet.png", STORE_SHEET_FRAMES, false}, c.storeSheet,
            c.storeSheetInfo);
  loadSheet(assets, {"explosion", "IMG/explosion.png", FLASH_SHEET_MIN_FRAMES, true}, c.flashSheet,
            c.flashSheetInfo);
  c.buttonSequenceData = catalogueSequences(*c.buttonSheet);
  c.gameSequenceData = catalogueSequences(*c.gameSheet);
  c.cueSequenceData = catalogueSequences(*c.cueSheet);
  c.storeSequenceData = catalogueSequences(*c.storeSheet);

  // The audio module throws std::runtime_error naming the file; start-up
  // treats a sound like any other missing asset.
  auto sound = [&](std::string_view name) -> AssetCatalogue::SoundRef {
    const std::string rel(name);
    try {
      return audio.load(assets.resolve(rel), rel);
    } catch (const std::runtime_error& e) {
      throw engine::AssetError(e.what());
    }
  };
  c.cueShotSFX = sound("SFX/cueShot.mp3");
  c.ballCollsionSFX = sound("SFX/ballsCollide.mp3");
  c.niceShotSFX = sound("SFX/applause.mp3");
  c.potSFX = sound("SFX/pot.mp3");
  c.foulSFX = sound("SFX/woosh.mp3");
  c.clickSFX = sound("SFX/tapsound.wav");
  c.winSFX = sound("SFX/win.mp3");
  c.crowdSFX = sound("SFX/crowd.mp3");
  c.bombSFX = sound("SFX/bomb.caf");
  AssetCatalogue::SoundRef* yeah[] = {&c.yeahSFX1, &c.yeahSFX2, &c.yeahSFX3, &c.yeahSFX4,
                                      &c.yeahSFX5, &c.yeahSFX6, &c.yeahSFX7, &c.yeahSFX8};
  for (int i = 0; i < 8; ++i) *yeah[i] = sound("SFX/yeah" + std::to_string(i + 1) + ".wav");
  c.yeahs = {c.yeahSFX1, c.yeahSFX2, c.yeahSFX3, c.yeahSFX4, c.yeahSFX5};
  c.yeahs2 = {c.yeahSFX6, c.yeahSFX7, c.yeahSFX8};
  c.bgMusic = sound("ingame.mp3");
  c.menuMusic = c.bgMusic;
  c.notFoundSFX = c.bgMusic;
  c.readySFX = sound("SFX/readygo.wav");
  AssetCatalogue::SoundRef* count[] = {&c.count1SFX, &c.count2SFX, &c.count3SFX, &c.count4SFX, &c.count5SFX};
  for (int i = 0; i < 5; ++i) *count[i] = sound("SFX/count" + std::to_string(i + 1) + ".wav");
  return c;
}

}  // namespace game
