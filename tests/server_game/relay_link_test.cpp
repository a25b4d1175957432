// The game server's relay link on its own: late relays and stale publications.
#include <gtest/gtest.h>

#include "relay_link.h"
#include "test_support.h"

using namespace testsupport;

namespace {

TEST(RelayLink, DropsPublicationsThatWaitedTooLongForTheRelay) {
  uint16_t port;
  {
    net::io_context probe;
    tcp::acceptor a(probe, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    port = a.local_endpoint().port();
  }
  net::io_context io;
  auto guard = net::make_work_guard(io);
  // Declared before the loop's thread so that it outlives it.
  server::game::RelayLink link(io, "127.0.0.1", port, "test-secret", std::chrono::milliseconds(300));
  std::thread loop([&] { io.run(); });
  struct Join {
    net::io_context& io;
    std::thread& t;
    ~Join() {
      io.stop();
      t.join();
    }
  } join{io, loop};
  link.start();
  link.publish("android_snooker_battle", R"({"uid":"stale"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // The relay comes up now, on the port the link keeps trying.
  net::streambuf buf;
  tcp::socket peer = acceptLateRelayLink(io, port, buf);
  for (int i = 0; i < 500 && !link.authenticated(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(link.authenticated());
  link.publish("android_snooker_battle", R"({"uid":"fresh"})");
  net::read_until(peer, buf, "}\r\n");
  std::istream is(&buf);
  std::string auth, pub;
  std::getline(is, auth);
  std::getline(is, pub);
  EXPECT_EQ(pub, "cmd=publish&topic=android_snooker_battle&message={\"uid\":\"fresh\"}\r");
  link.stop();
}

}  // namespace
