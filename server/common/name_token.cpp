/*
 * Derives a hex keyed hash from a name and checks a presented token by deriving it again. An empty
 * result from nameToken means that no token could be made, and the check counts that as a failure.
 */
#include "common/name_token.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace server {

std::string nameToken(std::string_view secret, std::string_view name) {
  if (secret.empty()) return {};
  // A fixed prefix keeps these hashes apart from any other use of the secret.
  const std::string input = std::string("pool-name:").append(name);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &len))
    return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(hex[mac[i] >> 4]);
    out.push_back(hex[mac[i] & 15]);
  }
  return out;
}

bool nameTokenValid(std::string_view secret, std::string_view name, std::string_view token) {
  const std::string want = nameToken(secret, name);
  // Without the empty test, an empty token would match whenever no secret is set.
  if (want.empty() || token.size() != want.size()) return false;
  unsigned char diff = 0;
  // Gathers the differences of all bytes instead of stopping at the first, so the time taken
  // doesn't tell where a mismatch lies.
  for (std::size_t i = 0; i < want.size(); ++i) diff |= static_cast<unsigned char>(want[i] ^ token[i]);
  return diff == 0;
}

}  // namespace server
