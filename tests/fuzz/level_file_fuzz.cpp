// The arcade's recorded solutions file (levels and their winning strikes),
// from its text. A file that is not usable is refused with an exception; one
// that loads must be saved and loaded back to the same solutions.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "game/modes/arcade/solutions.h"

namespace {

bool same(const std::vector<game::arcade::LevelSolution>& a, const std::vector<game::arcade::LevelSolution>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].stage != b[i].stage || a[i].level != b[i].level || a[i].shotsTried != b[i].shotsTried) return false;
    if (a[i].strikes.size() != b[i].strikes.size()) return false;
    for (std::size_t k = 0; k < a[i].strikes.size(); ++k) {
      const auto &x = a[i].strikes[k], &y = b[i].strikes[k];
      if (x.angle != y.angle || x.power != y.power || x.xOffset != y.xOffset) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<game::arcade::LevelSolution> loaded;
  try {
    loaded = game::arcade::parseSolutions(text);
  } catch (const std::exception&) {
    return 0;
  }
  const std::string saved = game::arcade::solutionsText(loaded);
  std::vector<game::arcade::LevelSolution> again;
  try {
    again = game::arcade::parseSolutions(saved);
  } catch (const std::exception& e) {
    fuzz::fail("saved solutions do not load", e.what());
  }
  fuzz::check(same(loaded, again), "saved solutions load differently");
  return 0;
}
