#include "names.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace server::game::names {

namespace {

// ICU's lazy set-up of a normaliser is thread-safe, but through atomics the
// thread sanitizer cannot see in the uninstrumented library; looking each up
// once under a static's guard makes that ordering plain.
struct Normalizer {
  const icu::Normalizer2* n = nullptr;
  UErrorCode status = U_ZERO_ERROR;
};
const Normalizer& nfcNormalizer() {
  static const Normalizer n = [] {
    Normalizer r;
    r.n = icu::Normalizer2::getNFCInstance(r.status);
    return r;
  }();
  return n;
}
const Normalizer& nfkcNormalizer() {
  static const Normalizer n = [] {
    Normalizer r;
    r.n = icu::Normalizer2::getNFKCInstance(r.status);
    return r;
  }();
  return n;
}

std::string normalize(const Normalizer& normalizer, const std::string& text) {
  UErrorCode status = normalizer.status;
  const icu::Normalizer2* n = normalizer.n;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  if (U_SUCCESS(status))
    n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("unicode normalisation failed: ") + u_errorName(status));
  return out;
}

// What a single code point makes of a name; empty when it is fine.
const char* badCodePoint(UChar32 c) {
  // Before the general categories: these are format characters too, but
  // the reason is worth naming.
  if (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL)) return "holds direction controls";
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return "holds control characters";
    case U_FORMAT_CHAR:
      return "holds invisible formatting characters";
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
      return "holds unassigned or private-use characters";
    default:
      break;
  }
  // Zero-width and filler characters that are letters or marks by category
  // (U+3164 HANGUL FILLER, variation selectors, U+034F) draw nothing either.
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return "holds invisible characters";
  return nullptr;
}

}  // namespace

std::string toNfc(const std::string& text) { return normalize(nfcNormalizer(), text); }

bool isGuestForm(const std::string& text) {
  if (text.size() <= 5 || text.compare(0, 5, "Guest") != 0) return false;
  return std::all_of(text.begin() + 5, text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string refusal(const std::string& nfc) {
  bool onlySpace = true;
  int32_t i = 0, n = static_cast<int32_t>(nfc.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(nfc.data(), i, n, c);
    if (c < 0) return "is not UTF-8 text";
    if (const char* why = badCodePoint(c)) return why;
    if (!u_isUWhiteSpace(c)) onlySpace = false;
  }
  if (onlySpace) return "is only white space";
  // NFKC folds wide, narrow, circled, superscript and styled forms into
  // plain letters and digits: what a reader takes the name for.
  if (isGuestForm(normalize(nfkcNormalizer(), nfc)))
    return "reads as a guest name (Guest + digits), which is kept for guests";
  return {};
}

}  // namespace server::game::names
