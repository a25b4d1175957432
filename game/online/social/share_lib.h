#pragma once
// shareLib: the share popup (Facebook, Twitter, e-mail, SMS and a back
// button over a dark layer) and the message sharing behind its buttons;
// onShare is the app's social share function.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/services.h"

namespace engine {
class Group;
class Image;
}  // namespace engine

namespace game {
class App;
}

namespace game::online {

// Placeholder words and their texts, applied in order.
using Replacements = std::vector<std::pair<std::string, std::string>>;

// Replaces, entry by entry, every occurrence of the key that is neither
// preceded nor followed by a letter (A-Z, a-z) with the entry's text: a
// longer word that merely contains the key is left alone. Empty keys are
// skipped.
std::string replaceWords(std::string_view message, const Replacements& replacements);

inline constexpr std::string_view SOCIAL_POST_TEXT = "I'm playing a funny game, Baizora! Play with me!";
inline constexpr std::string_view SOCIAL_POST_IMAGE = "Icon-xxhdpi.png";

class ShareLib {
 public:
  // Asks the platform once whether its mail and SMS forms can be shown.
  ShareLib(App& app, engine::platform::Popups& popups);

  // `onShare(service)`, service "facebook" or "twitter": the platform's
  // share popup with the game's post when it can show one (true); else the
  // "Info" alert (a device) or the "Build for device" alert (the
  // development simulator), and false.
  bool onShare(const std::string& service);

  // The popup, not yet in any group: the caller puts it into its own view.
  // It fades and grows in over 200 ms; its back button removes it.
  std::unique_ptr<engine::Group> init(const std::string& message, const Replacements& replacements);

  // "sms" and "email" open the system's form with the replaced message as
  // body; "twitter" (and anything else) does nothing.
  void shareMessage(const std::string& kind, const std::string& message, const Replacements& replacements);

  bool mailAvailable() const { return mail_; }
  bool smsAvailable() const { return sms_; }

 private:
  App& app_;
  engine::platform::Popups& popups_;
  bool mail_ = false;
  bool sms_ = false;
};

}  // namespace game::online
