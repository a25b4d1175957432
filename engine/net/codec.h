#pragma once
// JSON and MD5 helpers for the network code.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

// Lower-case hexadecimal MD5 digest of the bytes.
std::string md5Hex(std::string_view bytes);

// Null on malformed input; *error gets the position and reason.
std::optional<nlohmann::json> decodeJson(std::string_view text, std::string* error = nullptr);
// Compact JSON; control characters escaped (so it fits on one line) and
// invalid UTF-8 replaced rather than thrown.
std::string encodeJson(const nlohmann::json& value);

}  // namespace engine::net
