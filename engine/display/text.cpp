/*
 * Turns a string into white bitmaps and draws them tinted by the fill. Setters only record a
 * change and mark the text dirty; the next width(), height() or render() call goes through
 * ensure(), which picks a face for each character and rasterises at pixel size. When one face
 * serves the whole text SDL_ttf does the layout, otherwise renderWithFallbacks does it and may put
 * emoji on a second bitmap of the same size. Sizes are kept in content units, so pixel sizes are
 * divided by the text scale.
 */
#include "engine/display/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/draw_context.h"

namespace engine {
namespace {

// Gives one entry per character, so that the layout code can index characters, faces and widths
// alike.
std::vector<std::uint32_t> decodeUtf8(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Also taken when a sequence is cut off by the end of the string. Only one byte is skipped, so
    // decoding picks up again at the next lead byte.
    if (n == 0 || i + n > s.size()) {
      out.push_back(0xFFFD);  // a stray byte draws as the replacement mark
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead byte; each following byte then adds six bits. E2
    // 82 AC: 2, then 0x82, then 0x20AC.
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// The reverse of decodeUtf8, needed because the SDL_ttf calls here take UTF-8 strings.
void appendUtf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Scripts written without spaces may break a line between any two characters.
bool breaksAnywhere(std::uint32_t cp) { return cp >= 0x2E80; }

// A text some of whose characters come from fallback faces: laid out here
// run by run (SDL_ttf draws one face at a time), wrapped at spaces or
// between characters of scripts without them. A face much taller than the
// line (the emoji face has one large size only) is scaled to it. Colour
// glyphs keep their colours, times the text's fill as every glyph is.
SDL_Surface* renderWithFallbacks(TTF_Font* primary, const std::vector<std::uint32_t>& cps,
                                 const std::vector<TTF_Font*>& faces, int wrapPx, TextAlign align,
                                 SDL_Surface** colour) {
  const int lineH = TTF_FontHeight(primary), skip = TTF_FontLineSkip(primary), ascent = TTF_FontAscent(primary);
  auto shrink = [&](TTF_Font* f) {
    const double h = TTF_FontHeight(f);
    return h > 1.5 * lineH ? lineH / h : 1.0;
  };
  // Each character's width as drawn alone (a face of fixed bitmap sizes
  // reports no advance in its metrics).
  std::vector<double> adv(cps.size(), 0);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // A newline keeps width 0, as does a character that cannot be measured.
    if (cps[i] == '\n') continue;
    std::string one;
    appendUtf8(cps[i], one);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(faces[i], one.c_str(), &w, &h) == 0) adv[i] = w * shrink(faces[i]);
  }
  // Lines as [begin, end) of the characters, greedy within the wrap width.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t begin = 0, lastBreak = std::string::npos;
  double width = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] == '\n') {
      lines.emplace_back(begin, i);
      begin = i + 1;
      width = 0;
      lastBreak = std::string::npos;
      continue;
    }
    // A space never starts a new line; it may hang over the edge. i > begin lets a character wider
    // than the whole wrap width stay as the first on its line. "ab cd" at 10 pixels a character
    // and wrap 35: c would reach 40, so the line is cut at the space and c starts the next.
    if (wrapPx > 0 && width + adv[i] > wrapPx && i > begin && cps[i] != ' ') {
      const std::size_t cut = lastBreak != std::string::npos ? lastBreak : i;
      lines.emplace_back(begin, cut);
      // A space at the cut is dropped; a cut between two characters loses nothing.
      begin = cut < cps.size() && cps[cut] == ' ' ? cut + 1 : cut;
      width = 0;
      // Characters between the cut and i have moved to the new line, so they count towards its
      // width.
      for (std::size_t k = begin; k < i; ++k) width += adv[k];
      lastBreak = std::string::npos;
    }
    if (cps[i] == ' ')
      lastBreak = i;
    else if (breaksAnywhere(cps[i]))
      lastBreak = i + 1 <= cps.size() ? i + 1 : i;
    width += adv[i];
  }
  // The last line has no terminator. A text ending in a newline gets an empty line here.
  lines.emplace_back(begin, cps.size());
  auto lineWidth = [&](std::pair<std::size_t, std::size_t> l) {
    double w = 0;
    for (std::size_t k = l.first; k < l.second; ++k) w += adv[k];
    return static_cast<int>(std::ceil(w));
  };
  // At least the wrap width, so alignment has the full box, and wider when a line could not be
  // broken to fit.
  int boxW = std::max(1, wrapPx);
  for (const auto& l : lines) boxW = std::max(boxW, lineWidth(l));
  const int boxH = skip * static_cast<int>(lines.size() - 1) + lineH;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, boxW, boxH, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) return nullptr;
  // Transparent white rather than black, because blending glyph edges mixes in the target's colour
  // and black would leave dark fringes.
  SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const auto [b, e] = lines[n];
    const int lw = lineWidth(lines[n]);
    double x = align == TextAlign::Center ? (boxW - lw) / 2.0 : align == TextAlign::Right ? boxW - lw : 0;
    const int top = skip * static_cast<int>(n);
    for (std::size_t k = b; k < e;) {
      std::size_t j = k;
      std::string run;
      double runAdv = 0;
      // A run is the longest stretch in one face. It contains no newline, since lines end before
      // theirs.
      while (j < e && faces[j] == faces[k]) {
        appendUtf8(cps[j], run);
        runAdv += adv[j];
        ++j;
      }
      TTF_Font* f = faces[k];
      SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, run.c_str(), SDL_Color{255, 255, 255, 255});
      // Emoji go on a layer of their own, drawn untinted over the text.
      SDL_Surface* into = out;
      if (f != primary && isEmoji(cps[k])) {
        // The layer is made at the first emoji, so the caller gets none for a text without them.
        // If it cannot be made, the emoji go on the text's own surface.
        if (!*colour) {
          *colour = SDL_CreateRGBSurfaceWithFormat(0, boxW, boxH, 32, SDL_PIXELFORMAT_RGBA32);
          if (*colour) SDL_FillRect(*colour, nullptr, SDL_MapRGBA((*colour)->format, 255, 255, 255, 0));
        }
        if (*colour) into = *colour;
      }
      if (glyphs) {
        const double k2 = shrink(f);
        // The vertical offset puts the scaled face's baseline on that of the primary font.
        SDL_Rect dst{static_cast<int>(std::lround(x)),
                     top + static_cast<int>(std::lround(ascent - TTF_FontAscent(f) * k2)),
                     static_cast<int>(std::lround(glyphs->w * k2)), static_cast<int>(std::lround(glyphs->h * k2))};
        SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
        // The stretch needs source and target in the same pixel format, so the small surface takes
        // the glyphs' format.
        if (k2 < 1) {
          SDL_Surface* small =
              SDL_CreateRGBSurfaceWithFormat(0, std::max(1, dst.w), std::max(1, dst.h), 32, glyphs->format->format);
          if (small && SDL_SoftStretchLinear(glyphs, nullptr, small, nullptr) == 0) {
            SDL_SetSurfaceBlendMode(small, SDL_BLENDMODE_BLEND);
            SDL_BlitSurface(small, nullptr, into, &dst);
          }
          SDL_FreeSurface(small);
        } else {
          SDL_BlitSurface(glyphs, nullptr, into, &dst);
        }
        SDL_FreeSurface(glyphs);
      }
      // Advances by the measured widths even if the run failed to draw, so later runs keep the
      // places lineWidth assumed.
      x += runAdv;
      k = j;
    }
  }
  return out;
}

}  // namespace

Text::Text(Assets& assets, TextDef def) : assets_(assets), def_(std::move(def)), top_(def_.color), bottom_(def_.color) {
  assets_.font(def_.font, 8);  // fail now, naming the family, not at first draw
}

Text::~Text() = default;

// Setting the same text again costs nothing. Fill setters do not mark the text dirty either, as
// colour is applied when drawing.
void Text::setText(const std::string& t) {
  if (t != def_.text) {
    def_.text = t;
    dirty_ = true;
  }
}
void Text::setFontSize(double s) {
  def_.fontSize = s;
  dirty_ = true;
}
void Text::setFont(const std::string& family) {
  // Looked up before anything is stored, so a family that throws leaves the text with its old
  // font.
  assets_.font(family, 8);
  def_.font = family;
  dirty_ = true;
}
void Text::setWrapWidth(double w) {
  def_.wrapWidth = w;
  dirty_ = true;
}
void Text::setAlign(TextAlign a) {
  def_.align = a;
  dirty_ = true;
}

// Const because the getters and render() call it; the results are mutable members.
void Text::ensure() const {
  if (!dirty_) return;
  // Cleared first, so a rendering that fails is not tried again until a setter marks the text
  // dirty.
  dirty_ = false;
  bitmap_.reset();
  colourBitmap_.reset();
  const double scale = assets_.textScale();
  TTF_Font* font = assets_.font(def_.font, static_cast<int>(std::lround(def_.fontSize * scale)));
  w_ = 0;
  h_ = TTF_FontHeight(font) / scale;
  // Empty text has no bitmap but still takes up one line's height and the wrap width, so layouts
  // around it hold.
  if (def_.text.empty()) {
    w_ = def_.wrapWidth;
    return;
  }
  // A wrap length of 0 makes SDL_ttf break at newlines only.
  const int wrapPx = def_.wrapWidth > 0 ? static_cast<int>(std::lround(def_.wrapWidth * scale)) : 0;
  // Alignment is state of the TTF_Font, not an argument of the render call, so it must be set
  // before rendering.
  TTF_SetFontWrappedAlign(font, def_.align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                : def_.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                 : TTF_WRAPPED_ALIGN_LEFT);
  // Characters the family lacks come from the fallback faces, when some are.
  const int px = static_cast<int>(std::lround(def_.fontSize * scale));
  const std::vector<std::uint32_t> cps = decodeUtf8(def_.text);
  std::vector<TTF_Font*> faces(cps.size(), font);
  bool mixed = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // Emoji ask for a fallback even when the font has a glyph for them. Without a fallback the
    // character stays with the font.
    if (cps[i] == '\n' || (TTF_GlyphIsProvided32(font, cps[i]) && !isEmoji(cps[i]))) continue;
    if (TTF_Font* f = assets_.fallbackFor(cps[i], px)) {
      faces[i] = f;
      mixed = true;
    }
  }
  // Rendered white; the fill colour or gradient is applied per vertex.
  SDL_Surface* colour = nullptr;
  SDL_Surface* s = mixed
                       ? renderWithFallbacks(font, cps, faces, wrapPx, def_.align, &colour)
                       : TTF_RenderUTF8_Blended_Wrapped(font, def_.text.c_str(), SDL_Color{255, 255, 255, 255}, wrapPx);
  if (!s) {
    SDL_FreeSurface(colour);
    return;
  }
  // Reached only by the single-face path; the other already returns a box at least this wide. With
  // a wrap of 200 and a text of 120, dst.x is 40 centred and 80 right-aligned.
  if (wrapPx > 0 && s->w < wrapPx) {
    // Keep the wrap width as the box so alignment inside it holds.
    SDL_Surface* wide = SDL_CreateRGBSurfaceWithFormat(0, wrapPx, s->h, 32, SDL_PIXELFORMAT_RGBA32);
    // Copies pixels with their alpha instead of blending them into the box.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_Rect dst{0, 0, s->w, s->h};
    if (def_.align == TextAlign::Center) dst.x = (wrapPx - s->w) / 2;
    if (def_.align == TextAlign::Right) dst.x = wrapPx - s->w;
    SDL_FillRect(wide, nullptr, SDL_MapRGBA(wide->format, 255, 255, 255, 0));
    SDL_BlitSurface(s, nullptr, wide, &dst);
    SDL_FreeSurface(s);
    s = wide;
  }
  w_ = s->w / scale;
  h_ = s->h / scale;
  bitmap_ = std::make_shared<Bitmap>(s, w_, h_, "text:" + def_.text);
  if (colour) colourBitmap_ = std::make_shared<Bitmap>(colour, w_, h_, "text emoji:" + def_.text);
}

double Text::width() const {
  ensure();
  return w_;
}

double Text::height() const {
  ensure();
  return h_;
}

void Text::render(DrawContext& ctx, const Affine& m, float alpha) const {
  ensure();
  if (!bitmap_) return;
  ctx.quad(m, anchoredBox(), bitmap_.get(), Rect{0, 0, 1, 1}, withAlpha(top_, alpha), withAlpha(bottom_, alpha));
  if (colourBitmap_) {
    // White leaves the emoji colours alone; only the fill's top alpha applies, so they fade with
    // the text.
    const Color plain{1, 1, 1, top_.a * alpha};
    ctx.quad(m, anchoredBox(), colourBitmap_.get(), Rect{0, 0, 1, 1}, plain, plain);
  }
}

}  // namespace engine
