// The relay reader's cost per frame: idle (one zero-wait readiness check) and
// with a stream of game messages, against a loopback peer this program runs.
// Prints microseconds per frame.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/online/client/client.h"

// Plays both ends of a loopback connection in one thread and times the client's socket polling
// from outside. The client connects to a listening socket opened here and is first polled with
// nothing sent. Then the peer end writes a burst of publish lines before each timed poll. A
// listener on the bus counts the events that come out, and the loop itself is never run, so work
// happens only inside the direct calls.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: game_online_client_bench\nThe relay reader's cost a frame, idle and streaming, in microseconds; "
          "takes no options.\n",
          stdout);
      return 0;
    }
  if (argc > 1) {
    std::fputs("game_online_client_bench takes no options (--help)\n", stderr);
    return 2;
  }
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname must read
  // it back before it goes into g.PORT.
  if (::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lfd, 1) != 0) return 1;
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);

  engine::Loop loop;
  engine::EventBus bus;
  engine::Timers timers([&loop] { return loop.nowMs(); });
  engine::net::HttpClient http(&loop);
  game::Globals g;
  g.IP = "127.0.0.1";
  g.PORT = std::to_string(ntohs(a.sin_port));
  long received = 0;
  bus.addListener("clientEvent", [&received](const nlohmann::json&) { ++received; });
  game::online::Client client({loop, bus, timers, http, g, [](const std::string&) {}, nullptr});
  if (!client.clientCreateSocket()) return 1;
  // The listen backlog lets the client's connect finish before accept is called, so one thread can
  // do both.
  const int peer = ::accept(lfd, nullptr, nullptr);

  using Clock = std::chrono::steady_clock;
  constexpr int kIdleFrames = 200000;
  auto t0 = Clock::now();
  for (int i = 0; i < kIdleFrames; ++i) client.pollSocket();
  const double idleUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kIdleFrames;

  // A search fixes the match name (its answer is never collected: the loop
  // does not run), so status notices on "stat_Guest1" each become an event.
  g.settings.gameServerUrl = "http://127.0.0.1:1";
  client.clientFindPlayer(8);
  const std::string line = "cmd=publish&topic=stat_" + client.myMatchName() +
                           "&message={\"state\":2,\"data\":{\"pos\":[1,2,3,4,5,6,7,8]}}\r\n";
  constexpr int kBusyFrames = 20000, kPerFrame = 4;
  std::string burst;
  for (int i = 0; i < kPerFrame; ++i) burst += line;
  double busyTotal = 0;
  for (int i = 0; i < kBusyFrames; ++i) {
    ::send(peer, burst.data(), burst.size(), 0);
    // The clock starts after the send, so the peer's write is not charged to the reader.
    t0 = Clock::now();
    client.pollSocket();
    busyTotal += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  std::printf("idle reader: %.3f us per frame (%d frames)\n", idleUs, kIdleFrames);
  // Four lines over 20000 frames make 80000 lines sent, the number to hold the event count
  // against.
  std::printf("busy reader: %.3f us per frame with %d lines of %zu bytes (%ld events)\n", busyTotal / kBusyFrames,
              kPerFrame, line.size(), received);
  ::close(peer);
  ::close(lfd);
  return 0;
}
