/*
 * Loads and saves the player's record as one JSON file, tolerating damage. Loading tries the main
 * file, then the backup, then a new record, and decodes member by member so that one bad value
 * costs only that value. Unknown members travel in the record's extra object and are written back
 * on saving. Saving writes a temporary file, turns a readable main file into the backup, and
 * renames the temporary one into place; that order leaves a readable record on disk if the process
 * stops midway.
 */
#include "game/shell/saved_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "engine/core/durable_storage.h"
#include "game/shell/constants.h"

namespace game {

namespace {

// Has to agree with STICK_COUNT in progression.h: a saved stick above this number is reset to
// stick 1 on load.
constexpr int kStickCount = 160;
constexpr int kUpgradeLevels = 3;
constexpr int kMaxStars = 3;
// Counters far beyond any real play are treated as damage, not clamped into int.
constexpr long long kMaxCounter = std::numeric_limits<int>::max() / 2;

// Indexed by stage number minus one, like the list names below; both are the member names in the
// saved file.
const char* const kStageNames[STAGE_COUNT] = {"stage1", "stage2", "stage3", "stage4"};
const char* const kStageResNames[STAGE_COUNT] = {"stage1Res", "stage2Res", "stage3Res", "stage4Res"};

// Members that decodeRecord does not copy into extra. A member added to the record belongs here as
// well as in toJson and decodeRecord, or its loaded value is also kept as an unknown one.
const char* const kKnownMembers[] = {"isSoundOn", "isAdsActive",  "achievementShow", "totalWin",      "totalLose",
                                     "stage1",    "stage2",       "stage3",          "stage4",        "stage1Res",
                                     "stage2Res", "stage3Res",    "stage4Res",       "purchasesData", "defaultMsgs",
                                     "userName",  "myRealName",   "contentMD5",      "apps",          "appUrl",
                                     "appDesc",   "tablePhysics", "botLevel"};

const char* const kTablePhysicsNames[] = {"classic", "pro"};
const char* const kBotLevelNames[] = {"easy", "normal", "hard"};

// A JSON number holding a whole value, whether written 3 or 3.0.
std::optional<long long> wholeNumber(const nlohmann::json& v) {
  // This is true for unsigned numbers too. One too large for long long turns negative here, and
  // the callers' lower bounds then refuse it.
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Below 9e15 a double still represents each whole number exactly and the cast fits; 3.0 gives
    // 3, while 3.5 and 1e300 give nothing.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<long long>(d);
  }
  return std::nullopt;
}

// Reads single members of one JSON object into fields that already hold their new-record values.
// An absent member is normal and leaves no note; a present but unusable one, an explicit null
// included in most cases, adds a line to repairs. It keeps references to both the object and the
// repair list, so they must outlive it.
class Decoder {
 public:
  Decoder(const nlohmann::json& object, std::vector<std::string>& repairs) : object_(object), repairs_(repairs) {}

  void boolean(const char* name, bool& out) {
    const auto* v = find(name);
    if (v == nullptr) return;
    if (v->is_boolean())
      out = v->get<bool>();
    else
      repair(name, "not true or false");
  }

  // A whole number in [lo, hi]. A value outside leaves `out` at its new-record
  // value: pulled to the nearest bound, a damaged stage1 of 99 would unlock
  // every level.
  void integer(const char* name, int& out, long long lo, long long hi) {
    const auto* v = find(name);
    if (v == nullptr) return;
    auto n = wholeNumber(*v);
    if (!n) {
      repair(name, "not a whole number");
      return;
    }
    if (*n < lo || *n > hi) {
      repair(name, "out of range");
      return;
    }
    // The cast cannot overflow, because the largest upper bound passed in is kMaxCounter, half of
    // what an int holds.
    out = static_cast<int>(*n);
  }

  void text(const char* name, std::optional<std::string>& out) {
    const auto* v = find(name);
    if (v == nullptr) return;
    if (v->is_string())
      out = v->get<std::string>();
    else
      repair(name, "not a string");
  }

  // One of a few names; anything else is dropped (the member's absence is its default).
  template <std::size_t N>
  void choice(const char* name, std::optional<std::string>& out, const char* const (&names)[N]) {
    const auto* v = find(name);
    if (v == nullptr) return;
    if (v->is_string()) {
      for (const char* n : names)
        if (v->get<std::string>() == n) {
          // The comparison is exact and case-sensitive, so "Pro" is refused where "pro" is
          // accepted.
          out = n;
          return;
        }
    }
    repair(name, "not one of its choices");
  }

  void textList(const char* name, std::optional<std::vector<std::string>>& out) {
    const auto* v = find(name);
    if (v == nullptr) return;
    if (!v->is_array()) {
      repair(name, "not a list");
      return;
    }
    std::vector<std::string> list;
    for (const auto& e : *v) {
      if (e.is_string()) {
        list.push_back(e.get<std::string>());
      } else {
        repair(name, "element not a string");
        // An empty string holds the place, so the elements after a bad one keep their positions.
        list.emplace_back();
      }
    }
    out = std::move(list);
  }

  // Per-position repair against `fallback`, extended to at least its length.
  void messages(const char* name, std::vector<std::string>& out, const std::vector<std::string>& fallback) {
    // The defaults go in first, so an absent member or one that is not a list returns with a
    // complete set.
    out = fallback;
    const auto* v = find(name);
    if (v == nullptr) return;
    if (!v->is_array()) {
      repair(name, "not a list");
      return;
    }
    std::vector<std::string> list;
    for (std::size_t i = 0; i < v->size(); ++i) {
      const auto& e = (*v)[i];
      if (e.is_string()) {
        list.push_back(e.get<std::string>());
      } else {
        repair(name, "element " + std::to_string(i + 1) + " not a string");
        // With eleven defaults, a saved list of "Hi" and 5 keeps "Hi", takes default 2 for the
        // number and then defaults 3 to 11 from the padding below. Entries past the eleventh are
        // kept when they are strings and otherwise become empty.
        list.push_back(i < fallback.size() ? fallback[i] : std::string());
      }
    }
    if (list.size() < fallback.size()) {
      repair(name, "too short");
      list.insert(list.end(), fallback.begin() + static_cast<std::ptrdiff_t>(list.size()), fallback.end());
    }
    out = std::move(list);
  }

  void purchases(std::vector<int>& out) {
    out = {1, 1, 1};
    const auto* v = find("purchasesData");
    if (v == nullptr) return;
    if (!v->is_array()) {
      repair("purchasesData", "not a list");
      return;
    }
    // Highest stick, path level and power level, in store order. A saved list of 170, 2, 4 becomes
    // 1, 2, 1, because 170 and 4 exceed their limits.
    const long long maxima[3] = {kStickCount, kUpgradeLevels, kUpgradeLevels};
    std::vector<int> list;
    for (std::size_t i = 0; i < v->size(); ++i) {
      // Elements past the third have no limit of their own but must still fit an int, so the
      // counter limit serves.
      const long long hi = i < 3 ? maxima[i] : kMaxCounter;
      auto n = wholeNumber((*v)[i]);
      const std::string what = "element " + std::to_string(i + 1);
      if (!n) {
        repair("purchasesData", what + " not a whole number");
        n = 1;
      } else if (*n < 1 || *n > hi) {
        // Level 1 and stick 1, as a new record: stick 999 is no claim to stick 160.
        repair("purchasesData", what + " out of range");
        n = 1;
      }
      list.push_back(static_cast<int>(*n));
    }
    if (list.size() < 3) {
      repair("purchasesData", "too short");
      // The missing items start at level 1, so a decoded record has at least three entries.
      list.resize(3, 1);
    }
    out = std::move(list);
  }

  void stars(const char* name, std::optional<std::vector<int>>& out) {
    const auto* v = find(name);
    if (v == nullptr) return;
    if (!v->is_array()) {
      repair(name, "not a list");
      return;
    }
    std::vector<int> list;
    for (std::size_t i = 0; i < v->size(); ++i) {
      const auto& e = (*v)[i];
      if (i >= static_cast<std::size_t>(LEVEL_NUM)) {
        // The surplus is dropped with a single note, however many entries follow.
        repair(name, "more entries than levels");
        break;
      }
      // A null is how toJson writes an unrated level, so it is read as 0 without a repair note.
      if (e.is_null()) {
        list.push_back(0);
        continue;
      }
      auto n = wholeNumber(e);
      if (!n || *n < 0 || *n > kMaxStars) {
        repair(name, "level " + std::to_string(i + 1) + " not a star count");
        list.push_back(0);
      } else {
        list.push_back(static_cast<int>(*n));
      }
    }
    out = std::move(list);
  }

 private:
  // The pointer refers into the caller's object and is used only within the calling method. Null
  // means absent, while a JSON null still gives a pointer.
  const nlohmann::json* find(const char* name) {
    auto it = object_.find(name);
    if (it == object_.end()) {
      return nullptr;
    }
    return &*it;
  }
  void repair(const std::string& name, const std::string& why) { repairs_.push_back(name + ": " + why); }

  const nlohmann::json& object_;
  std::vector<std::string>& repairs_;
};

// Reads errno at the moment of the call, so it has to run before any other system call, such as
// close, can overwrite it.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes all of `text` to a new file and forces it to disk.
SaveResult writeDurably(const std::filesystem::path& path, const std::string& text) {
  // O_TRUNC empties a temporary file left by an interrupted save, so no old bytes can remain
  // behind a shorter record.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {false, errnoText("cannot create " + path.string())};
  std::size_t done = 0;
  while (done < text.size()) {
    // write may accept only part of the text, so the loop continues from the count done so far; a
    // call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is built before close, which could change errno.
      SaveResult failed{false, errnoText("cannot write " + path.string())};
      ::close(fd);
      return failed;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the caller renames the file; otherwise a power loss could
  // leave the new name on an empty or partial file.
  if (::fsync(fd) != 0) {
    SaveResult failed{false, errnoText("cannot flush " + path.string())};
    ::close(fd);
    return failed;
  }
  // close can report a late write error, so it counts as a failed save too.
  if (::close(fd) != 0) return {false, errnoText("cannot close " + path.string())};
  return {true, {}};
}

// A rename changes the directory and not the file, so the directory needs its own flush for the
// new names to survive a power loss.
SaveResult syncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {false, errnoText("cannot open " + dir.string())};
  const bool ok = ::fsync(fd) == 0;
  SaveResult result = ok ? SaveResult{true, {}} : SaveResult{false, errnoText("cannot flush " + dir.string())};
  ::close(fd);
  return result;
}

// Missing and Unreadable are kept apart because only two missing files mean a first launch.
enum class ReadStatus { Missing, Unreadable, Ok };

// The object is filled only for Ok and the problem text only for Unreadable; the text is worded to
// follow a file name in a log line.
struct FileRead {
  ReadStatus status = ReadStatus::Missing;
  nlohmann::json object;
  std::string problem;
};

}  // namespace

std::optional<nlohmann::json> recordObject(std::string_view text, std::string* problem) {
  // With exceptions turned off, a syntax error yields a discarded value, which is tested next.
  nlohmann::json decoded = nlohmann::json::parse(text, nullptr, false);
  if (decoded.is_discarded()) {
    if (problem) *problem = "is not valid JSON";
    return std::nullopt;
  }
  // Valid JSON such as a list or a bare number is refused here, since the decoder looks members up
  // by name. The problem pointer may be null when the caller needs no reason.
  if (!decoded.is_object()) {
    if (problem) *problem = "does not hold a JSON object";
    return std::nullopt;
  }
  return decoded;
}

namespace {

FileRead readRecordFile(const std::filesystem::path& path) {
  FileRead out;
  std::error_code ec;
  // With an error code given, exists returns false instead of throwing, so a lookup that fails
  // also counts as Missing.
  if (!std::filesystem::exists(path, ec)) return out;
  // Set ahead of the steps that can fail, so each early return below already carries the right
  // status.
  out.status = ReadStatus::Unreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.problem = "cannot be opened";
    return out;
  }
  std::stringstream text;
  text << in.rdbuf();
  // An empty file passes this test and is then refused by recordObject as invalid JSON.
  if (in.bad()) {
    out.problem = "cannot be read";
    return out;
  }
  std::optional<nlohmann::json> decoded = recordObject(text.str(), &out.problem);
  if (!decoded) return out;
  out.status = ReadStatus::Ok;
  out.object = std::move(*decoded);
  return out;
}

}  // namespace

// Gives write access to the field of stage 1 to 4, so callers can loop over stages or assign
// through the result. Another number throws.
int& SavedData::stage(int s) {
  switch (s) {
    case 1:
      return stage1;
    case 2:
      return stage2;
    case 3:
      return stage3;
    case 4:
      return stage4;
  }
  throw std::out_of_range("SavedData::stage: no stage " + std::to_string(s));
}

// The cast lets both overloads share one switch; the non-const one only picks a field and changes
// nothing itself.
int SavedData::stage(int s) const { return const_cast<SavedData*>(this)->stage(s); }

// An empty optional means that the stage has no rating list yet, which toJson keeps distinct from
// an empty list.
std::optional<std::vector<int>>& SavedData::stageRes(int s) {
  switch (s) {
    case 1:
      return stage1Res;
    case 2:
      return stage2Res;
    case 3:
      return stage3Res;
    case 4:
      return stage4Res;
  }
  throw std::out_of_range("SavedData::stageRes: no stage " + std::to_string(s));
}

const std::optional<std::vector<int>>& SavedData::stageRes(int s) const {
  return const_cast<SavedData*>(this)->stageRes(s);
}

// The order matters: a damaged message in a saved record is replaced by the default at the same
// position.
std::vector<std::string> defaultQuickMessages() {
  return {"Wow~~~",   "Nice shot!!!",       "Amazing game!",       "Hey, are you still playing, buddy",
          "Come on!", "Thanks:)",           "Love you:)",          "What's up?",
          "Oops..",   "I'm male, and you?", "I'm female, and you?"};
}

// Only the messages come from outside; the other fields keep the initial values of SavedData.
SavedData newRecord(std::vector<std::string> defaultMsgs) {
  SavedData record;
  record.defaultMsgs = std::move(defaultMsgs);
  return record;
}

nlohmann::json toJson(const SavedData& r) {
  // Starting from the unknown members and writing the known ones over them lets the record's own
  // fields win if a name occurs in both.
  nlohmann::json out = r.extra.is_object() ? r.extra : nlohmann::json::object();
  out["isSoundOn"] = r.isSoundOn;
  out["isAdsActive"] = r.isAdsActive;
  out["achievementShow"] = r.achievementShow;
  out["totalWin"] = r.totalWin;
  out["totalLose"] = r.totalLose;
  for (int s = 1; s <= STAGE_COUNT; ++s) {
    out[kStageNames[s - 1]] = r.stage(s);
    const auto& res = r.stageRes(s);
    if (res) {
      nlohmann::json list = nlohmann::json::array();
      // Ratings 3, 0, 2 are written as 3, null, 2, and the decoder turns the null back into 0.
      for (int stars : *res) list.push_back(stars > 0 ? nlohmann::json(stars) : nlohmann::json());
      out[kStageResNames[s - 1]] = std::move(list);
    } else {
      out.erase(kStageResNames[s - 1]);
    }
  }
  out["purchasesData"] = r.purchasesData;
  out["defaultMsgs"] = r.defaultMsgs;
  // An empty optional is written as no member at all, not as null, because the decoder would
  // report a null as damage.
  auto optional = [&out](const char* name, const auto& value) {
    if (value)
      out[name] = *value;
    else
      out.erase(name);
  };
  optional("userName", r.userName);
  optional("myRealName", r.myRealName);
  optional("contentMD5", r.contentMD5);
  optional("apps", r.apps);
  optional("appUrl", r.appUrl);
  optional("appDesc", r.appDesc);
  optional("tablePhysics", r.tablePhysics);
  optional("botLevel", r.botLevel);
  return out;
}

// Always yields a usable record: it begins as a new one and each readable member replaces a
// default. The repairs list tells the caller what was refused.
DecodedRecord decodeRecord(const nlohmann::json& object, const std::vector<std::string>& defaultMsgs) {
  DecodedRecord out;
  out.record = newRecord(defaultMsgs);
  if (!object.is_object()) {
    out.repairs.push_back("record: not a JSON object");
    return out;
  }
  SavedData& r = out.record;
  Decoder d(object, out.repairs);
  d.boolean("isSoundOn", r.isSoundOn);
  d.boolean("isAdsActive", r.isAdsActive);
  d.boolean("achievementShow", r.achievementShow);
  d.integer("totalWin", r.totalWin, 0, kMaxCounter);
  d.integer("totalLose", r.totalLose, 0, kMaxCounter);
  for (int s = 1; s <= STAGE_COUNT; ++s) {
    // The value is the highest open level, so a stage starts at 1 and 0 is refused as out of
    // range.
    d.integer(kStageNames[s - 1], r.stage(s), 1, LEVEL_NUM);
    d.stars(kStageResNames[s - 1], r.stageRes(s));
  }
  d.purchases(r.purchasesData);
  d.messages("defaultMsgs", r.defaultMsgs, defaultMsgs);
  d.text("userName", r.userName);
  d.text("myRealName", r.myRealName);
  d.text("contentMD5", r.contentMD5);
  d.textList("apps", r.apps);
  d.textList("appUrl", r.appUrl);
  d.textList("appDesc", r.appDesc);
  d.choice("tablePhysics", r.tablePhysics, kTablePhysicsNames);
  d.choice("botLevel", r.botLevel, kBotLevelNames);
  // Members this code does not know are carried along unchanged, so loading and saving does not
  // lose them.
  for (const auto& [name, value] : object.items()) {
    bool known = false;
    for (const char* member : kKnownMembers) known = known || name == member;
    if (!known) r.extra[name] = value;
  }
  return out;
}

SavedDataStore::SavedDataStore(std::filesystem::path documentsDir, std::vector<std::string> defaultMsgs, LogFn log)
    : dir_(std::move(documentsDir)), defaultMsgs_(std::move(defaultMsgs)), log_(std::move(log)) {
  // Calling an empty std::function would throw, so a store built without a logger writes to the
  // console.
  if (!log_) log_ = consoleLog;
}

// The three paths share one directory, so the renames in save stay within one file system and
// replace their target in a single step.
std::filesystem::path SavedDataStore::filePath() const { return dir_ / kFileName; }
std::filesystem::path SavedDataStore::backupPath() const { return dir_ / (std::string(kFileName) + ".bak"); }
std::filesystem::path SavedDataStore::tempPath() const { return dir_ / (std::string(kFileName) + ".tmp"); }

// The result names the source of the record, so a caller can tell a restored or lost record from a
// first launch.
SavedDataStore::LoadResult SavedDataStore::load() {
  LoadResult result;
  const FileRead main = readRecordFile(filePath());
  FileRead chosen;
  if (main.status == ReadStatus::Ok) {
    chosen = main;
    result.source = Source::File;
  } else {
    if (main.status == ReadStatus::Unreadable)
      log_(std::string(kFileName) + " " + main.problem + "; trying the backup");
    const FileRead backup = readRecordFile(backupPath());
    // This also covers a missing main file, the state left when a save stops between its two
    // renames.
    if (backup.status == ReadStatus::Ok) {
      chosen = backup;
      result.source = Source::Backup;
      log_(std::string(kFileName) + ": restored from " + backupPath().filename().string());
    } else if (main.status == ReadStatus::Missing && backup.status == ReadStatus::Missing) {
      result.source = Source::FirstLaunch;
    } else {
      if (backup.status == ReadStatus::Unreadable) log_(backupPath().filename().string() + " " + backup.problem);
      // The new record is not saved here, so the damaged files remain on disk until the next save.
      result.source = Source::Unreadable;
      log_(std::string(kFileName) + ": no readable record, starting a new one");
    }
  }

  if (result.source == Source::File || result.source == Source::Backup) {
    DecodedRecord decoded = decodeRecord(chosen.object, defaultMsgs_);
    result.record = std::move(decoded.record);
    result.repairs = std::move(decoded.repairs);
    // Repairs change only the record in memory; the file keeps the damaged values until the next
    // save.
    for (const auto& line : result.repairs) log_(std::string(kFileName) + ": " + line + ", new-record value used");
  } else {
    result.record = newRecord(defaultMsgs_);
  }
  // Only a first launch writes at once; its outcome is returned in firstSave and does not stop the
  // game from getting a record.
  if (result.source == Source::FirstLaunch) result.firstSave = save(result.record);
  return result;
}

SaveResult SavedDataStore::save(const SavedData& record) {
  // Shared exit for the failing steps: it removes the temporary file, ignoring an error if there
  // is none, logs the reason and passes the result on.
  auto fail = [this](SaveResult r) {
    std::error_code ignored;
    std::filesystem::remove(tempPath(), ignored);
    log_(std::string(kFileName) + ": save failed: " + r.error);
    return r;
  };
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return fail({false, "cannot create " + dir_.string() + ": " + ec.message()});

  // Invalid UTF-8 (say, a name from the network) is replaced, not thrown.
  const std::string text = toJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The complete text is on disk under the temporary name before the main file is touched, so a
  // full disk fails here with the old record intact.
  if (SaveResult written = writeDurably(tempPath(), text); !written) return fail(written);

  // Only a file that decodes may become the backup: after a fall-back the
  // broken main file is replaced, and the good backup stays.
  if (readRecordFile(filePath()).status == ReadStatus::Ok) {
    // The rename replaces any older backup. ENOENT is accepted because the main file may vanish
    // after the check, and then there is nothing to keep.
    if (std::rename(filePath().c_str(), backupPath().c_str()) != 0 && errno != ENOENT) {
      return fail({false, errnoText("cannot keep the backup " + backupPath().string())});
    }
  }
  if (std::rename(tempPath().c_str(), filePath().c_str()) != 0) {
    // The backup still holds the previous record and loading falls back to it.
    return fail({false, errnoText("cannot replace " + filePath().string())});
  }
  // A failure here is reported although the new file already has its final name, because the
  // renames might not survive a power loss.
  if (SaveResult synced = syncDirectory(dir_); !synced) return fail(synced);
  // Reached only when the whole sequence has succeeded, so a failed save does not announce a
  // change.
  engine::documentsChanged();
  return {true, {}};
}

}  // namespace game
