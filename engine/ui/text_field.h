#pragma once
// Single-line text fields drawn with the display list, and the keyboard
// focus they share. Keys come from SDL's text input when a window exists
// (enableSdlTextInput) or from the automation's `type TEXT`.
//
// Events, as a field's listener sees them:
//   "began"      the field got the keyboard focus
//   "editing"    its text changed (newCharacters, oldText)
//   "submitted"  Return was pressed (the field keeps the focus)
//   "ended"      the field lost the focus

#include <functional>
#include <string>

#include "engine/core/liveness.h"
#include "engine/display/group.h"

union SDL_Event;

namespace engine {
class Assets;
class RectShape;
class Text;
}  // namespace engine

namespace engine::ui {

class TextField;
class Keyboard;

struct TextFieldEvent {
  std::string phase;
  TextField* target = nullptr;
  std::string text;
  std::string oldText;
  std::string newCharacters;
};

class TextField : public Group {
 public:
  using Listener = std::function<void(const TextFieldEvent&)>;

  // w x h content units, anchored at its centre like other objects.
  TextField(Assets& assets, Keyboard& keyboard, double w, double h);
  ~TextField() override;

  const std::string& text() const { return text_; }
  // Sets the text without an "editing" event (as code does).
  void setText(const std::string& t);
  void setPlaceholder(const std::string& p);
  void setFontSize(double size);
  void setListener(Listener l) { listener_ = std::move(l); }
  bool hasFocus() const;

  double width() const override { return w_; }
  double height() const override { return h_; }
  Rect localBounds() const override { return Rect{-w_ / 2, -h_ / 2, w_, h_}; }
  bool childHitsAllowed(Point content) const override { return localBounds().contains(contentToLocal(content)); }
  // Long text is clipped to the box, its end kept in view.
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  friend class Keyboard;
  void emit(const char* phase, const std::string& oldText = {}, const std::string& added = {});
  void refresh();

  Keyboard& keyboard_;
  Watch keyboardAlive_;  // the keyboard may go before the display list
  double w_, h_;
  std::string text_, placeholder_;
  RectShape* box_ = nullptr;
  RectShape* caret_ = nullptr;
  Text* label_ = nullptr;
  Listener listener_;
};

class Keyboard {
 public:
  Keyboard() = default;
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // nullptr takes the focus away ("ended" for the old field).
  void setFocus(TextField* field);
  TextField* focus() const;

  // Editing the focused field; false when no field has the focus.
  bool insert(const std::string& utf8);
  bool backspace();
  bool submit();
  // The automation's `type TEXT`: the focused field's text becomes TEXT
  // (one "editing" event), then it is submitted.
  bool typeText(const std::string& text);

  // Listens to SDL's text input and Backspace/Return while a field has the
  // focus. Call once a window exists.
  void enableSdlTextInput();

 private:
  friend class TextField;
  static int sdlWatch(void* self, ::SDL_Event* e);
  void forget(TextField* f);

  TextField* focus_ = nullptr;
  Watch focusAlive_;
  bool sdl_ = false;
  LivenessToken token_;
};

}  // namespace engine::ui
