// Bad input gets a clear error or a close, and never stops the others.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace testsupport;
using nlohmann::json;

namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Each test gets a fresh server whose read and idle timeouts are cut to 400 ms, so a test that
// waits for the server to hang up sees it well within its own client-side limit of 3 to 5 seconds.
class BadInput : public ::testing::Test {
 protected:
  static server::game::GameServerConfig config() {
    auto c = ServerFixture::testConfig();
    c.limits.readTimeoutMs = 400;
    c.limits.idleTimeoutMs = 400;
    return c;
  }
  ServerFixture s{config()};

  // The server still answers an ordinary client.
  void expectServing() {
    // Tests call this repeatedly with the same device id, so it also relies on a repeated
    // registration being answered "ok" like the first.
    auto a = s.get("/api/reg.php", {{"device_id", "healthy"}, {"plat", "android"}});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "ok");
  }
};

// `query` is a complete, acceptable request; `required` lists the keys whose removal must turn it
// into a 400. A key present only in `query`, such as chat_type or send_id, is not claimed to be
// required.
struct PathCase {
  const char* path;
  Query query;
  std::vector<std::string> required;
};

// Tests pick entries by position: 1 is the battle search, 2 the sex change by value, 6 the score,
// 8 the push registration. Add new paths at the end, or those indexes change meaning. Each query
// must carry device_id, which the over-long test replaces in all of them.
const PathCase kPaths[] = {
    {"/api/reg.php", {{"device_id", "d"}, {"plat", "android"}}, {"device_id", "plat"}},
    {"/api/battle.php",
     {{"device_id", "d"}, {"uid", "Ann"}, {"plat", "android"}, {"type", "8"}},
     {"device_id", "uid", "plat", "type"}},
    {"/api/sex.php", {{"device_id", "d"}, {"sex", "male"}}, {"device_id", "sex"}},
    {"/api/sex.php",
     {{"device_id", "d"}, {"chat_type", "facebooke"}, {"chat_account", "p"}},
     {"device_id", "chat_account"}},
    {"/api/online_num.php", {{"device_id", "d"}}, {"device_id"}},
    {"/api/get_info.php", {{"device_id", "d"}}, {"device_id"}},
    {"/api/score.php",
     {{"device_id", "d"}, {"uid", "Ann"}, {"battle_id", "1"}, {"score", "2"}},
     {"device_id", "uid", "battle_id", "score"}},
    {"/api/account.php", {{"device_id", "d"}, {"uid", "Ann"}}, {"device_id", "uid"}},
    {"/api/push.php",
     {{"send_id", ""}, {"reg_id", "t"}, {"device_id", "d"}, {"app_name", "Ravelpot"}},
     {"reg_id", "device_id"}},
};

// Drops every pair with this key and keeps the others in order.
Query without(const Query& q, const std::string& key) {
  Query out;
  for (auto& kv : q)
    if (kv.first != key) out.push_back(kv);
  return out;
}

// Replaces values only where the key is already present. An absent key leaves the query unchanged,
// so the request would stay valid and a test expecting 400 would fail.
Query with(const Query& q, const std::string& key, const std::string& value) {
  Query out = q;
  for (auto& kv : out)
    if (kv.first == key) kv.second = value;
  return out;
}

TEST_F(BadInput, EveryMissingKeyIsNamedInA400) {
  for (auto& c : kPaths) {
    for (auto& key : c.required) {
      auto a = s.get(c.path, without(c.query, key));
      EXPECT_EQ(a.status, 400) << c.path << " without " << key;
      // The status alone could come from some other complaint; the missing key must appear in the
      // body.
      EXPECT_NE(a.body.find(key), std::string::npos) << a.body;
    }
  }
  expectServing();
}

TEST_F(BadInput, OverLongAndBinaryValuesAre400) {
  const std::string longId(129, 'x');
  // The explicit length 3 keeps the NUL inside the value; built from the bare literal the string
  // would end at "a". The last two are not valid UTF-8: 0xff and 0xfe never occur in it, and 0xc3
  // is a lead byte without its continuation.
  const std::string values[] = {longId, std::string("a\0b", 3), "line\r\nbreak", "\x7f", "\xff\xfe", "\xc3"};
  for (auto& c : kPaths) {
    for (auto& v : values) {
      auto a = s.get(c.path, with(c.query, "device_id", v));
      EXPECT_EQ(a.status, 400) << c.path << " device_id of " << v.size() << " bytes";
    }
  }
  EXPECT_EQ(s.get("/api/battle.php", with(kPaths[1].query, "uid", std::string(33, 'u'))).status, 400);
  EXPECT_EQ(s.get("/api/push.php", with(kPaths[8].query, "reg_id", std::string(1025, 't'))).status, 400);
  EXPECT_EQ(s.get("/api/sex.php", with(kPaths[2].query, "sex", std::string(33, 's'))).status, 400);
  expectServing();
}

TEST_F(BadInput, MalformedNumbersAndEscapes) {
  // Targets are kept as ready-made strings because the last three cases need a broken percent
  // escape on the wire: a non-hex one, one with a single digit, and a bare percent sign.
  struct Case {
    std::string target;
    int status;
  };
  const Case cases[] = {
      {url("/api/battle.php", with(kPaths[1].query, "type", "7")), 400},
      {url("/api/battle.php", with(kPaths[1].query, "type", "88")), 400},
      {url("/api/score.php", with(kPaths[6].query, "battle_id", "abc")), 400},
      {url("/api/score.php", with(kPaths[6].query, "battle_id", "-1")), 400},
      {url("/api/score.php", with(kPaths[6].query, "score", "1e5")), 400},
      {url("/api/score.php", with(kPaths[6].query, "score", "99999999999")), 400},
      {"/api/reg.php?device_id=%zz&plat=android", 400},
      {"/api/reg.php?device_id=ab%4&plat=android", 400},
      {"/api/reg.php?device_id=ab%&plat=android", 400},
  };
  for (auto& c : cases) EXPECT_EQ(request(s.port(), c.target).status, c.status) << c.target;
  // The escape decodes to a space, so cid is "12 34". A number parser that stopped at the first
  // non-digit would accept 12; the whole value has to be a number.
  EXPECT_EQ(request(s.port(), "/api/a.php?cid=12%2034", http::verb::post).status, 400);
  expectServing();
}

// "HTTP/1.1 " is 9 characters long, so the three digits start at index 9: "HTTP/1.1 431 ..." gives
// 431. An empty or non-HTTP/1.1 reply gives 0, which equals no status a test expects.
int statusOf(const std::string& raw) {
  if (raw.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::stoi(raw.substr(9, 3));
}

TEST_F(BadInput, OversizedRequestsAreAnsweredAndClosed) {
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  // The sizes choose the answer: a target of about 5,000 bytes gets 414, while one of about
  // 100,000 gets 431 like the huge header. The body case declares 1,000,000 bytes but sends only
  // 70,000, so the server must answer 413 without waiting for the rest.
  const Case cases[] = {
      {"huge request line", "GET /api/reg.php?device_id=" + std::string(100'000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       431},
      {"huge header", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20'000, 'p') + "\r\n\r\n", 431},
      {"long target", "GET /api/reg.php?device_id=" + std::string(5000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"huge body",
       "POST /api/a.php?cid=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" + std::string(70'000, 'b'), 413},
  };
  for (auto& c : cases) {
    bool closed = false;
    std::string raw = rawExchange(s.port(), c.bytes, std::chrono::milliseconds(3000), &closed);
    EXPECT_EQ(statusOf(raw), c.status) << c.what << ": " << raw.substr(0, 80);
    // The right status is not enough: the connection must also be closed, since the unread
    // remainder of an oversized request could otherwise be taken for the next one.
    EXPECT_TRUE(closed) << c.what;
  }
  expectServing();
}

TEST_F(BadInput, GarbageBytesGetA400OrAClose) {
  std::string garbage;
  // Fixed bytes rather than random ones, so a failure repeats. As 131 is odd, the sequence 7, 138,
  // 13, ... goes through all 256 byte values before it starts again, NUL and line feeds included.
  for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
  const std::string cases[] = {
      garbage,
      garbage + "\r\n\r\n",
      std::string("\0\0\0\0\r\n\r\n", 8),
      "GET /api/reg.php HTTP/9.9\r\n\r\n",
      "GET /api/reg.php?device_id=a&plat=android HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello on the plain port
  };
  for (auto& bytes : cases) {
    bool closed = false;
    std::string raw = rawExchange(s.port(), bytes, std::chrono::milliseconds(3000), &closed);
    int status = statusOf(raw);
    // Two outcomes are accepted: a proper 400, or a close without a single byte sent. Any other
    // status or a partial reply fails.
    EXPECT_TRUE(status == 400 || (raw.empty() && closed)) << "got: " << raw.substr(0, 60);
    EXPECT_TRUE(closed);
  }
  expectServing();
}

TEST_F(BadInput, AStalledRequestIsClosedWhileOthersAreServed) {
  bool closed = false;
  auto start = std::chrono::steady_clock::now();
  // The request line never ends, so only the server's read timeout can finish this exchange early.
  // The thread writes `closed`, which is why it is read only after the join.
  std::thread stalled(
      [&] { rawExchange(s.port(), "GET /api/reg.php?device_id=slow", std::chrono::milliseconds(5000), &closed); });
  // Gives the stalled connection time to be open and waiting before the healthy request is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  expectServing();
  stalled.join();
  EXPECT_TRUE(closed);
  // The client would give up by itself after 5,000 ms; finishing in under 4,000 shows that the
  // server ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
}

TEST_F(BadInput, AClientThatHalfClosesAfterItsRequestStillGetsTheAnswer) {
  net::io_context io;
  tcp::socket sock(io);
  sock.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), s.port()));
  net::write(sock, net::buffer(std::string("GET /api/reg.php?device_id=h&plat=android HTTP/1.1\r\nHost: x\r\n\r\n")));
  // The server now reads end of stream after a complete request. It must not treat that as the
  // client being gone, since the other direction is still open for the answer.
  sock.shutdown(tcp::socket::shutdown_send);
  std::string all;
  boost::system::error_code ec;
  std::array<char, 1024> buf{};
  while (!ec) all.append(buf.data(), sock.read_some(net::buffer(buf), ec));
  EXPECT_EQ(statusOf(all), 200);
  EXPECT_EQ(all.substr(all.size() - 2), "ok");
}

TEST_F(BadInput, ManyIdleConnectionsDoNotStarveOthers) {
  net::io_context io;
  // Owns the sockets, so they stay open at this end throughout the test. Declared after `io`, it
  // is destroyed first, as sockets must not outlive their io_context.
  std::vector<std::unique_ptr<tcp::socket>> idle;
  tcp::endpoint ep(net::ip::make_address("127.0.0.1"), s.port());
  for (int i = 0; i < 2000; ++i) {
    idle.push_back(std::make_unique<tcp::socket>(io));
    idle.back()->connect(ep);
  }
  for (int i = 0; i < 20; ++i) expectServing();
}

}  // namespace
