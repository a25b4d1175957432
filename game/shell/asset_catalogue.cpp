#include "game/shell/asset_catalogue.h"

#include <future>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/bitmap_ops.h"

namespace game {

namespace {

struct SheetWanted {
  const char* module;  // frame table module, assets/<module>.json
  const char* image;   // the image file the table must name
  int frames;          // exact count, or the minimum when atLeast
  bool atLeast;
};

struct PendingSheet {
  SheetWanted want;
  std::shared_ptr<engine::ImageSheet>* sheet;
  SheetInfo* info;
  std::string where;
  std::future<std::shared_ptr<engine::Bitmap>> bitmap;
};

// The browser build has one thread: there the image decodes when it is needed.
#ifdef __EMSCRIPTEN__
constexpr auto kDecodePolicy = std::launch::deferred;
#else
constexpr auto kDecodePolicy = std::launch::async;
#endif

// Reads and checks the frame table, then starts decoding its image.
void startSheet(engine::Assets& assets, PendingSheet& p) {
  const std::string file = std::string(p.want.module) + ".json";
  p.info->module = p.want.module;
  p.info->table = assets.loadJson(file);
  p.where = assets.resolve(file).string();
  if (!p.info->table.is_object() || !p.info->table.contains("image") || p.info->table["image"] != p.want.image)
    throw engine::AssetError(p.where + ": \"image\" must be \"" + p.want.image + "\"");
  // Decoded the way the resource cache does it (the "@2x" twin on dense
  // screens, pixels on demand when nothing is drawn), on a worker thread.
  p.bitmap = std::async(kDecodePolicy, &engine::Assets::decodeImage, assets.resourceDir(), std::string(p.want.image),
                        assets.highResolution(), assets.pixelsOnDemand());
}

void finishSheet(PendingSheet& p) {
  *p.sheet = std::make_shared<engine::ImageSheet>(p.bitmap.get(), p.info->table, p.where);
  const int n = (*p.sheet)->frameCount();
  if (p.want.atLeast ? n < p.want.frames : n != p.want.frames)
    throw engine::AssetError(p.where + ": " + std::to_string(n) + " frames, " + (p.want.atLeast ? "at least " : "") +
                             std::to_string(p.want.frames) + " expected");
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
  return {{"cueShotSFX", cueShotSFX},   {"ballCollsionSFX", ballCollsionSFX},
          {"niceShotSFX", niceShotSFX}, {"potSFX", potSFX},
          {"foulSFX", foulSFX},         {"clickSFX", clickSFX},
          {"winSFX", winSFX},           {"crowdSFX", crowdSFX},
          {"bombSFX", bombSFX},         {"yeahSFX1", yeahSFX1},
          {"yeahSFX2", yeahSFX2},       {"yeahSFX3", yeahSFX3},
          {"yeahSFX4", yeahSFX4},       {"yeahSFX5", yeahSFX5},
          {"yeahSFX6", yeahSFX6},       {"yeahSFX7", yeahSFX7},
          {"yeahSFX8", yeahSFX8},       {"bgMusic", bgMusic},
          {"menuMusic", menuMusic},     {"notFoundSFX", notFoundSFX},
          {"readySFX", readySFX},       {"count1SFX", count1SFX},
          {"count2SFX", count2SFX},     {"count3SFX", count3SFX},
          {"count4SFX", count4SFX},     {"count5SFX", count5SFX}};
}

AssetCatalogue loadAssetCatalogue(engine::Assets& assets, engine::audio::Audio& audio) {
  AssetCatalogue c;
  // The sheets decode on worker threads while the sounds decode here: start-up
  // waits for the slower of the two, not for their sum.
  engine::startPngDecoding();
  std::vector<PendingSheet> sheets;
  sheets.push_back(
      {{"buttonSheet", "IMG/buttonSheet.png", BUTTON_SHEET_FRAMES, false}, &c.buttonSheet, &c.buttonSheetInfo, {}, {}});
  sheets.push_back(
      {{"gameSheet", "IMG/gameSheet.png", GAME_SHEET_FRAMES, false}, &c.gameSheet, &c.gameSheetInfo, {}, {}});
  sheets.push_back({{"cues", "IMG/cues.png", CUE_SHEET_FRAMES, false}, &c.cueSheet, &c.cueSheetInfo, {}, {}});
  sheets.push_back(
      {{"storeSheet", "IMG/storeSheet.png", STORE_SHEET_FRAMES, false}, &c.storeSheet, &c.storeSheetInfo, {}, {}});
  sheets.push_back(
      {{"explosion", "IMG/explosion.png", FLASH_SHEET_MIN_FRAMES, true}, &c.flashSheet, &c.flashSheetInfo, {}, {}});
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
  // The mixer sets up its mp3 decoder on the first mp3; that set-up must not
  // overlap the image decoders.
  c.cueShotSFX = sound("SFX/cueShot.mp3");
  for (auto& p : sheets) startSheet(assets, p);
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

  for (auto& p : sheets) finishSheet(p);
  c.buttonSequenceData = catalogueSequences(*c.buttonSheet);
  c.gameSequenceData = catalogueSequences(*c.gameSheet);
  c.cueSequenceData = catalogueSequences(*c.cueSheet);
  c.storeSequenceData = catalogueSequences(*c.storeSheet);
  return c;
}

}  // namespace game
