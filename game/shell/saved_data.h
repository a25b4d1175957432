#pragma once
// The player's lasting record, kept whole as "savedData.json" in the
// documents directory.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/shell/log.h"

namespace game {

inline constexpr int STAGE_COUNT = 4;

struct SavedData {
  bool isSoundOn = true;  // music on channel 1 only
  bool isAdsActive = false;
  bool achievementShow = false;  // a banner is due; which one is Globals::achievementIndex
  int totalWin = 0;
  int totalLose = 0;
  int stage1 = 1, stage2 = 1, stage3 = 1, stage4 = 1;  // highest unlocked level, 1..15
  // Best stars per level, element 0 = level 1; 0 marks a level without a
  // rating (written as null). Absent until the first rating of the stage.
  std::optional<std::vector<int>> stage1Res, stage2Res, stage3Res, stage4Res;
  std::vector<int> purchasesData{1, 1, 1};  // stick 1..160, path level 1..3, power level 1..3
  std::vector<std::string> defaultMsgs;     // quick chat messages, in menu order
  std::optional<std::string> userName;
  std::optional<std::string> myRealName;
  std::optional<std::string> contentMD5;
  std::optional<std::vector<std::string>> apps;
  std::optional<std::vector<std::string>> appUrl;
  std::optional<std::vector<std::string>> appDesc;
  // The player's last choices for offline frames, absent until made:
  // "classic" or "pro" (absent: classic), "easy", "normal" or "hard"
  // (absent: easy).
  std::optional<std::string> tablePhysics;
  std::optional<std::string> botLevel;
  // Members of the file this version does not know, written back unchanged.
  nlohmann::json extra = nlohmann::json::object();

  // stage1..stage4 and stage1Res..stage4Res by stage number 1..4; throws
  // std::out_of_range for another number.
  int& stage(int s);
  int stage(int s) const;
  std::optional<std::vector<int>>& stageRes(int s);
  const std::optional<std::vector<int>>& stageRes(int s) const;

  friend bool operator==(const SavedData&, const SavedData&) = default;
};

// The eleven default quick chat messages, in order.
std::vector<std::string> defaultQuickMessages();

// A first-launch record: the eleven members with a new-record value, and
// `defaultMsgs` as given.
SavedData newRecord(std::vector<std::string> defaultMsgs);

// The record as the file's JSON object.
nlohmann::json toJson(const SavedData& record);

// The file's text as the object a record is read from; nullopt, with what is
// wrong in `problem`, when it holds none.
std::optional<nlohmann::json> recordObject(std::string_view text, std::string* problem = nullptr);

struct DecodedRecord {
  SavedData record;
  std::vector<std::string> repairs;  // one line per member that was missing or unusable
};

// Reads a record member by member. A member that is missing, of the wrong type
// or out of range takes the new-record value, never the nearest limit (lists
// too short are extended, bad elements replaced by the element's new-record
// value, a bad star count leaves the level unrated), so whatever is readable
// and in range is kept.
DecodedRecord decodeRecord(const nlohmann::json& object, const std::vector<std::string>& defaultMsgs);

struct SaveResult {
  bool ok = false;
  std::string error;  // empty when ok
  explicit operator bool() const { return ok; }
};

// Loads and saves the record file. Saves are atomic: the new text goes to a
// temporary file beside it, is flushed to disk and renamed over the file; the
// previous good file is kept as "savedData.json.bak" and loading falls back to
// it when the main file cannot be read or decoded.
class SavedDataStore {
 public:
  static constexpr const char* kFileName = "savedData.json";

  enum class Source {
    File,         // read from savedData.json
    Backup,       // savedData.json unreadable or missing; read from the backup
    FirstLaunch,  // neither file existed: a new record, saved at once
    Unreadable,   // files exist but none could be decoded: a new record, not saved
  };

  struct LoadResult {
    SavedData record;
    Source source = Source::FirstLaunch;
    std::vector<std::string> repairs;
    SaveResult firstSave;  // set only for FirstLaunch
  };

  SavedDataStore(std::filesystem::path documentsDir, std::vector<std::string> defaultMsgs, LogFn log = consoleLog);

  // Start-up load. Problems are logged.
  LoadResult load();

  // Writes the whole record. A failure is logged and returned; the file on
  // disk then still holds the last good save.
  SaveResult save(const SavedData& record);

  std::filesystem::path filePath() const;
  std::filesystem::path backupPath() const;
  std::filesystem::path tempPath() const;

 private:
  std::filesystem::path dir_;
  std::vector<std::string> defaultMsgs_;
  LogFn log_;
};

}  // namespace game
