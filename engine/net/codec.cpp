#include "engine/net/codec.h"

#ifdef __EMSCRIPTEN__
#include <md5.h>  // libmd: the browser has no MD5 of its own
#else
#include <openssl/evp.h>
#endif

#include <memory>
#include <stdexcept>

namespace engine::net {

std::string md5Hex(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
#ifdef __EMSCRIPTEN__
  MD5_CTX ctx;
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  MD5Final(digest, &ctx);
  const unsigned int len = MD5_DIGEST_LENGTH;
#else
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1)
    throw std::runtime_error("MD5 digest failed");
#endif
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

std::optional<nlohmann::json> decodeJson(std::string_view text, std::string* error) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Not only syntax: a number too large for a double ("1e999") is
    // out_of_range, and any text from the network may hold one.
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::string encodeJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace engine::net
