// The browser build served under /play/: the right file, compressed when the
// browser takes it, cached only where a new build cannot go unseen.
#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

using namespace testsupport;

namespace {

// What one request brought back. A header the server did not send is held as an empty string, so a
// case demands its absence by expecting "".
struct Got {
  int status = 0;
  std::string body, type, encoding, cache, location;
};

// Each call opens its own blocking connection and sends the target exactly as written, so "%2F"
// reaches the server still encoded. Redirects are not followed, which leaves a 301 and its
// location visible to the caller.
Got fetch(uint16_t port, const std::string& target, const std::string& acceptEncoding,
          http::verb method = http::verb::get) {
  net::io_context io;
  tcp::socket s(io);
  s.connect({net::ip::make_address("127.0.0.1"), port});
  http::request<http::empty_body> req(method, target, 11);
  req.set(http::field::host, "127.0.0.1");
  // An empty acceptEncoding leaves the header out altogether, a different request from "gzip;q=0",
  // which names gzip and refuses it.
  if (!acceptEncoding.empty()) req.set(http::field::accept_encoding, acceptEncoding);
  http::write(s, req);
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(s, buf, res);
  auto field = [&](http::field f) { return std::string(res[f]); };
  return {res.result_int(),
          res.body(),
          field(http::field::content_type),
          field(http::field::content_encoding),
          field(http::field::cache_control),
          field(http::field::location)};
}

class WebFiles : public ::testing::Test {
 protected:
  // pool.js and pool.js.gz hold different plain texts, so the body alone tells which of the two
  // was served. Nothing here is really compressed, and fetch does not unpack.
  void SetUp() override {
    write("pool.html", "<html>page</html>");
    write("pool.js", "plain script");
    write("pool.js.gz", "gzipped script");
    write("pool.wasm", "wasm bytes");
    write(".hidden", "secret");
    auto c = ServerFixture::testConfig();
    c.webRoot = root_.path().string();
    s_ = std::make_unique<ServerFixture>(c);
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the next step.
  void write(const std::string& name, const std::string& text) { std::ofstream(root_.path() / name) << text; }
  uint16_t port() { return s_->port(); }

  // Declared before s_ so that it is destroyed after it: the server is gone before its folder
  // object is.
  TempDir root_;
  std::unique_ptr<ServerFixture> s_;
};

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct FileCase {
  const char* name;
  const char* target;
  const char* acceptEncoding;
  int status;
  const char* body;
  const char* type;
  const char* encoding;
  const char* cache;
};

class WebFileCases : public WebFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(WebFileCases, Answer) {
  const FileCase& c = GetParam();
  Got g = fetch(port(), c.target, c.acceptEncoding);
  EXPECT_EQ(g.status, c.status);
  EXPECT_EQ(g.body, c.body);
  // Error rows are judged by status and body alone; their empty type, encoding and cache are not
  // compared.
  if (c.status != 200) return;
  EXPECT_EQ(g.type, c.type);
  EXPECT_EQ(g.encoding, c.encoding);
  EXPECT_EQ(g.cache, c.cache);
}

// 31536000 seconds is 365 days of 86400 seconds.
constexpr const char* kImmutable = "public, max-age=31536000, immutable";

// The rows change one thing at a time: pool.js with and without "?v=" shows what decides caching,
// and with and without gzip accepted shows what decides the body. The page stays no-cache even
// when versioned.
INSTANTIATE_TEST_SUITE_P(
    Play, WebFileCases,
    ::testing::Values(
        FileCase{"page", "/play/", "gzip", 200, "<html>page</html>", "text/html; charset=utf-8", "", "no-cache"},
        FileCase{"page_by_name_even_versioned", "/play/pool.html?v=1", "", 200, "<html>page</html>",
                 "text/html; charset=utf-8", "", "no-cache"},
        FileCase{"versioned_gzipped", "/play/pool.js?v=abc", "deflate, gzip", 200, "gzipped script", "text/javascript",
                 "gzip", kImmutable},
        FileCase{"no_gzip_asked", "/play/pool.js?v=abc", "", 200, "plain script", "text/javascript", "", kImmutable},
        FileCase{"gzip_refused", "/play/pool.js?v=abc", "gzip;q=0", 200, "plain script", "text/javascript", "",
                 kImmutable},
        FileCase{"unversioned_is_asked_again", "/play/pool.js", "gzip", 200, "gzipped script", "text/javascript",
                 "gzip", "no-cache"},
        FileCase{"no_gz_beside_it", "/play/pool.wasm?v=abc", "gzip", 200, "wasm bytes", "application/wasm", "",
                 kImmutable},
        FileCase{"missing", "/play/nothing.js", "", 404, "not found\n", "", "", ""},
        FileCase{"dot_file", "/play/.hidden", "", 404, "not found\n", "", "", ""},
        FileCase{"up_a_level", "/play/..%2Fgame.json", "", 404, "not found\n", "", "", ""},
        FileCase{"sub_folder", "/play/x/pool.js", "", 404, "not found\n", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebFiles, TheBareAddressMovesToTheFolderAndOnlyGetIsTaken) {
  Got g = fetch(port(), "/play", "");
  EXPECT_EQ(g.status, 301);
  EXPECT_EQ(g.location, "/play/");
  // The file exists, so the 405 comes from the method and not from the path.
  EXPECT_EQ(fetch(port(), "/play/pool.js", "", http::verb::post).status, 405);
}

TEST(WebFilesOff, WithoutAWebRootNothingIsServed) {
  ServerFixture s;  // the shipped settings leave webRoot empty
  EXPECT_EQ(fetch(s.port(), "/play/", "").status, 404);
  EXPECT_EQ(fetch(s.port(), "/play/pool.html", "").status, 404);
}

}  // namespace
