// Reading the saved record (savedData.json or its backup; both are read
// alike) from its text. Whatever the text holds, reading must not fail, and
// a record it yields must come back unchanged, with nothing repaired, from
// the text the game would save for it. The first input byte once chose the
// file; it is skipped, so the seed corpus keeps its meaning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "game/shell/saved_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> msgs = game::defaultQuickMessages();
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string problem;
  const auto object = game::recordObject(text, &problem);
  if (!object) {
    fuzz::check(!problem.empty(), "text refused without a reason");
    return 0;
  }
  const game::DecodedRecord r = game::decodeRecord(*object, msgs);

  // The save's own text: dumped with invalid UTF-8 replaced, as save() does.
  const std::string saved = game::toJson(r.record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto again = game::recordObject(saved);
  fuzz::check(again.has_value(), "the saved text does not read back", saved);
  const game::DecodedRecord back = game::decodeRecord(*again, msgs);
  fuzz::check(back.repairs.empty(), "a saved record needed repairs when read back",
              back.repairs.empty() ? "" : back.repairs.front());
  fuzz::check(back.record == r.record, "a saved record read back differently", saved);
  return 0;
}
