// Player names as the game server checks and stores them: one spelling per
// name (Unicode NFC, so "Zé" typed precomposed or with a combining accent is
// one name), and nothing that shows differently from what it is.
#pragma once

#include <string>

namespace server::game::names {

// NFC form of valid UTF-8 text. `text` must already be valid UTF-8.
std::string toNfc(const std::string& text);

// Why `nfc` (a name in NFC) can't be registered, as a short phrase to put
// after the key ("holds direction controls"); empty when it can.
// Refused: control, format, direction and other invisible characters
// (zero-width spaces, joiners, a byte order mark, fillers), unassigned and
// private-use code points, names of white space only, and names that read
// as the app's guest form "Guest" + digits once wide and other compatibility
// forms are folded ("Ｇuest1").
std::string refusal(const std::string& nfc);

// "Guest" followed by one or more ASCII digits, exactly.
bool isGuestForm(const std::string& text);

}  // namespace server::game::names
