/*
 * Exercises the HTTP client, the line-based TCP socket and the MD5, JSON and URL encoders against
 * peers on the local machine. HTTP requests go to a MiniHttpServer on its own threads; apart from
 * the blocking call, their results wait in the client until poll(), or a frame of an attached
 * loop, hands them to the handlers on the test's thread. Handlers can therefore write to local
 * variables without locks, and tests must pump before they check. The socket tests use a bare
 * Listener instead and play the other side by hand.
 */
#include "engine/net/codec.h"
#include "engine/net/http.h"
#include "engine/net/tcp_socket.h"
#include "engine/platform/files.h"
#include "mini_http_server.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace engine::net;

namespace {

// Polls until `done` or about 5 s have passed.
template <class Pred>
void pump(HttpClient& http, Pred done) {
  // A handler that never runs ends the loop after 100 rounds, and the caller's own assertions then
  // fail instead of the test hanging.
  for (int i = 0; i < 100 && !done(); ++i) {
    http.waitForResult(50);
    http.poll();
  }
}

}  // namespace

TEST(Http, GetAndPostResultsArriveOnlyThroughPoll) {
  MiniHttpServer server;
  HttpClient http;
  std::vector<HttpResponse> got;
  http.get(server.url("/hello"), [&](const HttpResponse& r) { got.push_back(r); });
  http.post(server.url("/echo?cid=123456"), "", [&](const HttpResponse& r) { got.push_back(r); });
  http.post(server.url("/echo"), "a=1&b=2", [&](const HttpResponse& r) { got.push_back(r); });
  // Waits without polling: a result is ready here, yet no handler may have run.
  ASSERT_TRUE(http.waitForResult(5000));
  EXPECT_TRUE(got.empty()) << "handlers run only from poll()";
  pump(http, [&] { return got.size() == 3; });
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(http.pending(), 0u);

  // The three answers may finish in any order, so they are sorted first: 'P' comes before 'h', and
  // a space before '?'. The empty body leaves the trailing space in the second text.
  std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.body < b.body; });
  EXPECT_EQ(got[0].body, "POST /echo a=1&b=2");
  EXPECT_EQ(got[1].body, "POST /echo?cid=123456 ");
  EXPECT_EQ(got[2].body, "hello");
  for (const auto& r : got) {
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(r.status, 200);
  }
}

TEST(Http, LoopHandsResultsOverInTheNetworkStage) {
  MiniHttpServer server;
  engine::Loop loop;
  HttpClient http(&loop);
  std::vector<std::string> order;
  loop.addStageHook(engine::FrameStage::Collisions, [&](double) { order.push_back("collisions"); });
  loop.addStageHook(engine::FrameStage::Draw, [&](double) { order.push_back("draw"); });
  http.get(server.url("/hello"), [&](const HttpResponse& r) { order.push_back("response:" + r.body); });
  // Having the result ready first makes one frame enough; the hooks on either side then show in
  // which stage the handler runs.
  ASSERT_TRUE(http.waitForResult(5000));
  loop.runFrame();
  EXPECT_EQ(order, (std::vector<std::string>{"collisions", "response:hello", "draw"}));
}

TEST(Http, ErrorsAreReportedNotPassedAsSuccess) {
  MiniHttpServer server;
  HttpClient http;
  std::vector<HttpResponse> got;
  http.get(server.url("/missing"), [&](const HttpResponse& r) { got.push_back(r); });
  // A port nothing listens on: refused.
  std::string freePort;
  {
    // Starting and destroying a server yields a port number that was free a moment ago.
    MiniHttpServer gone;
    freePort = std::to_string(gone.port());
  }
  http.get("http://127.0.0.1:" + freePort + "/", [&](const HttpResponse& r) { got.push_back(r); });
  http.get("file:///etc/passwd", [&](const HttpResponse& r) { got.push_back(r); });
  pump(http, [&] { return got.size() == 3; });
  ASSERT_EQ(got.size(), 3u);
  int notFound = 0, errors = 0;
  for (const auto& r : got) {
    // A 404 is a complete answer, so isError stays false. isError with status 0 means that no HTTP
    // answer came, as for the refused port and the file URL.
    if (!r.isError && r.status == 404) ++notFound;
    if (r.isError && r.status == 0 && !r.error.empty() && r.body.empty()) ++errors;
  }
  EXPECT_EQ(notFound, 1);
  EXPECT_EQ(errors, 2);
}

TEST(Http, BlockingRequestAnswersOrTimesOut) {
  MiniHttpServer server;
  HttpRequest ok;
  ok.url = server.url("/hello");
  const HttpResponse r = HttpClient::blockingRequest(ok);
  EXPECT_FALSE(r.isError);
  EXPECT_EQ(r.body, "hello");

  HttpRequest slow;
  slow.url = server.url("/slow");
  // Far below the 1500 ms the server takes, so the time-out comes first.
  slow.timeoutMs = 200;
  const HttpResponse t = HttpClient::blockingRequest(slow);
  EXPECT_TRUE(t.isError);
  EXPECT_NE(t.body, "late");
  EXPECT_TRUE(t.timedOut) << t.error;
  EXPECT_FALSE(r.timedOut);
}

TEST(Http, CancelledRequestNeverCallsBack) {
  MiniHttpServer server;
  HttpClient http;
  bool called = false, other = false;
  const auto id = http.get(server.url("/slow"), [&](const HttpResponse&) { called = true; });
  http.get(server.url("/hello"), [&](const HttpResponse&) { other = true; });
  http.cancel(id);
  pump(http, [&] { return other; });
  // Further rounds after the other answer give a late callback the chance to show itself.
  for (int i = 0; i < 5; ++i) {
    http.waitForResult(50);
    http.poll();
  }
  EXPECT_TRUE(other);
  EXPECT_FALSE(called);
  EXPECT_EQ(http.pending(), 0u);
}

TEST(Http, DownloadWritesFileWithProgressAndKeepsOldFileOnFailure) {
  MiniHttpServer server;
  TempDir dir;
  const auto file = dir.path() / "icon1.png";
  ASSERT_TRUE(engine::platform::writeFileAtomic(file, "old"));

  HttpClient http;
  std::vector<DownloadEvent> events;
  bool ended = false;
  HttpRequest big;
  big.url = server.url("/big");
  http.download(big, file, [&](const DownloadEvent& e) {
    events.push_back(e);
    ended = e.phase == DownloadEvent::Phase::Ended;
  });
  pump(http, [&] { return ended; });
  ASSERT_GE(events.size(), 2u);
  EXPECT_STREQ(events.front().phaseName(), "began");
  EXPECT_EQ(events.front().bytesEstimated, 300000);
  // With at least three events, the one before the last cannot be the opening event.
  ASSERT_GE(events.size(), 3u);
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_STREQ(events[i].phaseName(), "progress");
  EXPECT_EQ(events[events.size() - 2].bytesTransferred, 300000);
  const DownloadEvent& last = events.back();
  EXPECT_STREQ(last.phaseName(), "ended");
  EXPECT_FALSE(last.isError);
  EXPECT_EQ(last.status, 200);
  EXPECT_EQ(last.bytesTransferred, 300000);
  EXPECT_EQ(last.file, file);
  EXPECT_EQ(engine::platform::readFile(file).value_or("").size(), 300000u);

  // A 404 does not replace the file.
  ASSERT_TRUE(engine::platform::writeFileAtomic(file, "old"));
  // Both downloads record into the same variables; a leftover ended would stop the next pump at
  // once.
  events.clear();
  ended = false;
  HttpRequest missing;
  missing.url = server.url("/missing");
  http.download(missing, file, [&](const DownloadEvent& e) {
    events.push_back(e);
    ended = e.phase == DownloadEvent::Phase::Ended;
  });
  pump(http, [&] { return ended; });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().status, 404);
  EXPECT_EQ(engine::platform::readFile(file).value_or(""), "old");
  // The name list also shows that the failed download left no partial file behind.
  EXPECT_EQ(engine::platform::listDir(dir.path()), std::vector<std::string>{"icon1.png"});
}

TEST(Http, QueryComponentsArePercentEncoded) {
  // Encoding works on bytes: é is two bytes in UTF-8 and becomes %C3%A9.
  EXPECT_EQ(percentEncode("Guest 12&x=1/é"), "Guest%2012%26x%3D1%2F%C3%A9");
  EXPECT_EQ(percentEncode("a-b.c_d~"), "a-b.c_d~");
  EXPECT_EQ(buildQuery({{"device_id", "ab cd"}, {"plat", "android"}, {"uid", "x+y"}}),
            "device_id=ab%20cd&plat=android&uid=x%2By");
}

namespace {

struct Listener {
  int fd = -1;
  int port = 0;
  // The zeroed address leaves the port at 0, so the system picks one. Nothing accepts on its own;
  // the test calls accept itself.
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

// An ASSERT in a helper returns from the helper only, so the calling test goes on after a failure.
void sendRaw(int fd, const std::string& s) {
  ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

}  // namespace

TEST(TcpSocket, LineReadsReadinessAndWrites) {
  Listener l;
  std::string error;
  // The system completes the connection in the listen queue, so connect returns before accept is
  // called on the same thread.
  auto sock = TcpSocket::connect("127.0.0.1", l.port, 2000, &error);
  ASSERT_NE(sock, nullptr) << error;
  const int peer = ::accept(l.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // With a time-out of 0, receiveLine returns at once with what is there.
  sock->setTimeout(0);

  EXPECT_FALSE(sock->readable(0));
  const TcpSocket::Line none = sock->receiveLine();
  EXPECT_EQ(none.status, TcpSocket::Status::Timeout);
  EXPECT_EQ(none.text, "");

  // Holds a line ended by CR LF, a line with a stray CR inside, which is dropped from the text,
  // and an unfinished line.
  sendRaw(peer, "cmd=subscribe&res=1\r\ncmd=pub\rlish&topic=a\nrest");
  EXPECT_TRUE(sock->readable(1000));
  TcpSocket::Line a = sock->receiveLine();
  EXPECT_EQ(a.status, TcpSocket::Status::Ok);
  EXPECT_EQ(a.text, "cmd=subscribe&res=1");
  TcpSocket::Line b = sock->receiveLine();
  EXPECT_EQ(b.status, TcpSocket::Status::Ok);
  EXPECT_EQ(b.text, "cmd=publish&topic=a");
  TcpSocket::Line c = sock->receiveLine();
  EXPECT_EQ(c.status, TcpSocket::Status::Timeout);
  EXPECT_EQ(c.text, "rest");  // the unterminated rest, consumed
  sendRaw(peer, "!\n");
  ASSERT_TRUE(sock->readable(1000));
  // Only "!" comes back, because the earlier time-out already handed out "rest".
  EXPECT_EQ(sock->receiveLine().text, "!");

  ASSERT_EQ(sock->send("cmd=keep\r\n"), TcpSocket::Status::Ok);
  char buf[64] = {0};
  const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "cmd=keep\r\n");

  // A blocking read with a time-out waits for the line.
  sock->setTimeout(2000);
  std::thread late([peer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::send(peer, "later\n", 6, MSG_NOSIGNAL);
  });
  EXPECT_EQ(sock->receiveLine().text, "later");
  late.join();

  sendRaw(peer, "tail");
  ::close(peer);
  sock->setTimeout(0);
  ASSERT_TRUE(sock->readable(1000));
  TcpSocket::Line end = sock->receiveLine();
  // Data and the close may come in one read or two.
  if (end.status == TcpSocket::Status::Timeout) end = sock->receiveLine();
  EXPECT_EQ(end.status, TcpSocket::Status::Closed);
  EXPECT_EQ(end.text, "tail");
}

TEST(TcpSocket, RefusedConnectFails) {
  int port;
  {
    Listener l;
    port = l.port;
  }
  std::string error;
  EXPECT_EQ(TcpSocket::connect("127.0.0.1", port, 1000, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(TcpSocket::connect("127.0.0.1", 0, 1000, &error), nullptr);
}

TEST(Codec, Md5OfKnownStrings) {
  struct Case {
    const char* in;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const Case& c : cases) EXPECT_EQ(md5Hex(c.in), c.hex) << c.in;
}

TEST(Codec, JsonEncodesOnOneLineAndReportsBadInput) {
  // Line breaks must be escaped, since a raw one would split the message for a reader such as
  // receiveLine.
  const std::string text = encodeJson({{"state", 10}, {"data", "line1\nline2\r"}});
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(decodeJson(text).value()["data"], "line1\nline2\r");
  // 0xff cannot occur in UTF-8; the encoder must cope with it instead of throwing.
  EXPECT_NO_THROW(encodeJson(std::string("bad \xff utf8")));

  std::string error;
  EXPECT_FALSE(decodeJson("{\"res\":1,", &error).has_value());
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(decodeJson("").has_value());
  error.clear();
  // 1e999 is beyond the double range of about 1.8e308 and must be an error, not infinity.
  EXPECT_FALSE(decodeJson("{\"x\":1e999}", &error).has_value());
  EXPECT_FALSE(error.empty());
}
