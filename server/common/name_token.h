#pragma once
// A device's proof that a player name is its own: a keyed hash of the name
// with the secret the game server and the relay share. The game server hands
// it out with each search answer; the relay checks it without any storage
// when a returning device claims its name from a connection that still
// holds it.
#include <string>
#include <string_view>

namespace server {

// Lower-case hex HMAC-SHA-256 of the name; empty when the secret is empty.
std::string nameToken(std::string_view secret, std::string_view name);
// In constant time for a token of the right length.
bool nameTokenValid(std::string_view secret, std::string_view name, std::string_view token);

}  // namespace server
