/*
 * Draws an editable line of text from a box, a label and a caret, and routes typing to the one
 * field that holds the keyboard's focus. SDL events or typeText reach Keyboard, which changes the
 * field's text_, calls refresh to update label, colours and caret, and then emit to tell the
 * listener. Field and keyboard point at each other and either may be destroyed first, so each
 * keeps a Watch on the other.
 */
#include "engine/ui/text_field.h"

#include <SDL.h>

#include <algorithm>

#include "engine/display/draw_context.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"

namespace engine::ui {

namespace {

constexpr Color kBox{1, 1, 1, 1};
constexpr Color kBorder{0.55f, 0.55f, 0.6f, 1};
constexpr Color kFocusBorder{0.12f, 0.45f, 0.95f, 1};
constexpr Color kInk{0.05f, 0.05f, 0.05f, 1};
constexpr Color kHint{0.6f, 0.6f, 0.6f, 1};

// Bytes of the last UTF-8 code point of s.
std::size_t lastCodePointSize(const std::string& s) {
  // s must not be empty, as the count starts at 1. Continuation bytes (10xxxxxx) are counted until
  // the lead byte is reached, so "é" (C3 A9) gives 2.
  std::size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[s.size() - n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

TextField::TextField(Assets& assets, Keyboard& keyboard, double w, double h)
    : keyboard_(keyboard), keyboardAlive_(keyboard.token_.watch()), w_(w), h_(h) {
  setAnchor(0.5, 0.5);
  box_ = make<RectShape>(w, h);
  box_->setFillColor(kBox);
  box_->setStrokeColor(kBorder);
  box_->setStrokeWidth(1);
  label_ = make<Text>(assets, TextDef{"", "", h * 0.6, 0, TextAlign::Left, kInk});
  label_->setAnchor(0, 0.5);
  label_->setPosition(-w / 2 + 4, 0);
  caret_ = make<RectShape>(1, h * 0.7);
  caret_->setFillColor(kInk);
  caret_->setVisible(false);
  box_->addTouchListener([this](const TouchEvent& e) {
    if (e.phase == TouchPhase::Began && !keyboardAlive_.expired()) keyboard_.setFocus(this);
    return true;
  });
}

TextField::~TextField() {
  if (!keyboardAlive_.expired()) keyboard_.forget(this);
}

bool TextField::hasFocus() const { return !keyboardAlive_.expired() && keyboard_.focus() == this; }

void TextField::setText(const std::string& t) {
  text_ = t;
  refresh();
}

void TextField::setPlaceholder(const std::string& p) {
  placeholder_ = p;
  refresh();
}

void TextField::setFontSize(double size) {
  label_->setFontSize(size);
  refresh();
}

void TextField::refresh() {
  const bool hint = text_.empty();
  label_->setText(hint ? placeholder_ : text_);
  label_->setFillColor(hint ? kHint : kInk);
  const bool focused = hasFocus();
  box_->setStrokeColor(focused ? kFocusBorder : kBorder);
  // Past the box, the text slides left so its end (and the caret) show.
  const double room = w_ - 8;
  const double textW = label_->width();
  // With w_ = 200 the room is 192; a text 250 wide starts at -96 - 58 = -154 and so ends at 96,
  // inside the right edge at 100. The caret then stands at 97.
  const double left = -w_ / 2 + 4 - (textW > room ? textW - room : 0);
  label_->setPosition(left, 0);
  caret_->setVisible(focused);
  caret_->setPosition(std::min(left + (hint ? 0 : textW) + 1, w_ / 2 - 2), 0);
}

void TextField::render(DrawContext& ctx, const Affine& toContent, float alpha) const {
  ctx.renderer().pushClip(toContent.mapRect(Rect{-w_ / 2, -h_ / 2, w_, h_}));
  renderChildren(ctx, toContent, alpha);
  ctx.renderer().popClip();
}

void TextField::emit(const char* phase, const std::string& oldText, const std::string& added) {
  if (!listener_) return;
  TextFieldEvent e{phase, this, text_, oldText, added};
  auto l = listener_;  // the listener may replace itself or remove the field
  l(e);
}

Keyboard::~Keyboard() {
  // Takes the same function and pointer as SDL_AddEventWatch got; without it SDL would go on
  // calling into a destroyed keyboard.
  if (sdl_) SDL_DelEventWatch(&Keyboard::sdlWatch, this);
}

TextField* Keyboard::focus() const { return focusAlive_.expired() ? nullptr : focus_; }

// Called from the field's destructor, so it neither refreshes the field nor sends "ended": a
// listener would get a target that is half destroyed.
void Keyboard::forget(TextField* f) {
  if (focus_ == f) {
    focus_ = nullptr;
    focusAlive_ = Watch();
    if (sdl_) SDL_StopTextInput();
  }
}

void Keyboard::setFocus(TextField* field) {
  TextField* old = focus();
  if (old == field) return;
  // The focus moves before any refresh or event, because refresh asks hasFocus: the old field must
  // already read as unfocused to lose its caret and blue border.
  focus_ = field;
  focusAlive_ = field ? Watch(field->liveness()) : Watch();
  if (old) {
    old->refresh();
    Watch oldAlive(old->liveness());
    old->emit("ended");
    if (oldAlive.expired() && focus() != field) return;
  }
  if (field) {
    field->refresh();
    if (sdl_) SDL_StartTextInput();
    field->emit("began");
  } else if (sdl_) {
    SDL_StopTextInput();
  }
}

bool Keyboard::insert(const std::string& utf8) {
  TextField* f = focus();
  if (!f) return false;
  if (utf8.empty()) return true;
  const std::string old = f->text_;
  f->text_ += utf8;
  f->refresh();
  // The listener may delete the field, so f is not touched after this call.
  f->emit("editing", old, utf8);
  return true;
}

bool Keyboard::backspace() {
  TextField* f = focus();
  if (!f) return false;
  if (f->text_.empty()) return true;
  const std::string old = f->text_;
  f->text_.erase(f->text_.size() - lastCodePointSize(f->text_));
  f->refresh();
  f->emit("editing", old, "");
  return true;
}

bool Keyboard::submit() {
  TextField* f = focus();
  if (!f) return false;
  f->emit("submitted");
  return true;
}

bool Keyboard::typeText(const std::string& text) {
  TextField* f = focus();
  if (!f) return false;
  const std::string old = f->text_;
  f->text_ = text;
  f->refresh();
  // Taken before the event, whose listener may delete the field or move the focus. In either case
  // nothing is submitted, but the result is still true because the text was changed.
  Watch alive(f->liveness());
  f->emit("editing", old, text);
  if (alive.expired() || focus() != f) return true;
  f->emit("submitted");
  return true;
}

int Keyboard::sdlWatch(void* self, SDL_Event* e) {
  auto* k = static_cast<Keyboard*>(self);
  if (e->type == SDL_TEXTINPUT) {
    k->insert(e->text.text);
  } else if (e->type == SDL_KEYDOWN && k->focus()) {
    if (e->key.keysym.sym == SDLK_BACKSPACE) k->backspace();
    if (e->key.keysym.sym == SDLK_RETURN || e->key.keysym.sym == SDLK_KP_ENTER) k->submit();
  }
  // SDL ignores what an event watch returns, so the event goes on to the queue as usual.
  return 0;
}

void Keyboard::enableSdlTextInput() {
  if (sdl_) return;
  sdl_ = true;
  SDL_StopTextInput();
  SDL_AddEventWatch(&Keyboard::sdlWatch, this);
}

}  // namespace engine::ui
