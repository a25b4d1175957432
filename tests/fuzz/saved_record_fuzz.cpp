// Loading the saved record (savedData.json, or its backup when the main file
// is broken). Whatever the file holds, loading must not fail, and a record
// it yields must come back unchanged, with nothing repaired, from the text
// the game would save for it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/temp_dir.h"
#include "fuzz_support.h"
#include "game/shell/saved_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const test_support::TempDir dir("pool-fuzz-record");
  static const std::vector<std::string> msgs = game::defaultQuickMessages();
  if (size < 1) return 0;
  game::SavedDataStore store(dir.path, msgs, [](const std::string&) {});
  const bool viaBackup = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::filesystem::remove(store.backupPath());
  if (viaBackup) {
    std::ofstream(store.filePath(), std::ios::binary) << "{";
    std::ofstream(store.backupPath(), std::ios::binary) << text;
  } else {
    std::ofstream(store.filePath(), std::ios::binary) << text;
  }

  const game::SavedDataStore::LoadResult r = store.load();
  using Source = game::SavedDataStore::Source;
  fuzz::check(r.source != Source::FirstLaunch, "a present file taken as a first launch");
  if (r.source == Source::Unreadable) {
    fuzz::check(r.record == game::newRecord(msgs), "an unreadable file gave other than a new record");
    return 0;
  }
  fuzz::check(r.source == (viaBackup ? Source::Backup : Source::File), "record read from the wrong file");

  // The save's own text: dumped with invalid UTF-8 replaced, as save() does.
  const std::string saved = game::toJson(r.record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const nlohmann::json again = nlohmann::json::parse(saved, nullptr, false);
  fuzz::check(again.is_object(), "the saved text does not parse", saved);
  const game::DecodedRecord back = game::decodeRecord(again, msgs);
  fuzz::check(back.repairs.empty(), "a saved record needed repairs when read back",
              back.repairs.empty() ? "" : back.repairs.front());
  fuzz::check(back.record == r.record, "a saved record read back differently", saved);
  return 0;
}
