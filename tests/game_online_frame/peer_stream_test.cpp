// The numbered message stream between two devices: what is taken, in which
// order, what is sent again and what an acknowledgement releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/match/peer_stream.h"
#include "game/shell/constants.h"

namespace {

using game::PeerStream;
using nlohmann::json;
using Take = PeerStream::Take;

json chat(int n) { return {{"state", game::STATE_CHAT}, {"data", {{"contents", std::to_string(n)}}}}; }

TEST(PeerStream, TheOpponentsMessagesAreTakenOnceEachAndInTheirOrder) {
  // Which of the sender's five messages reach the receiver, in what order
  // (lost ones are missing, resent ones come again), and what it takes.
  const struct {
    const char* what;
    std::vector<int> arrivals;
    std::vector<Take> takes;
    std::vector<int> handled;
  } cases[] = {
      {"all in order", {1, 2, 3, 4, 5}, {Take::Handle, Take::Handle, Take::Handle, Take::Handle, Take::Handle},
       {1, 2, 3, 4, 5}},
      {"one lost, then all again",
       {1, 3, 4, 2, 3, 4, 5},
       {Take::Handle, Take::Gap, Take::Gap, Take::Handle, Take::Handle, Take::Handle, Take::Handle},
       {1, 2, 3, 4, 5}},
      {"repeats of taken ones", {1, 1, 2, 1, 2, 3}, {Take::Handle, Take::Repeat, Take::Handle, Take::Repeat,
                                                     Take::Repeat, Take::Handle},
       {1, 2, 3}},
      {"the first lost", {2, 3, 1, 2}, {Take::Gap, Take::Gap, Take::Handle, Take::Handle}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeerStream sender, receiver;
    sender.reset("77");
    receiver.reset("77");
    std::vector<json> sent;
    for (int i = 1; i <= 5; ++i) sent.push_back(sender.stamp(chat(i)));
    std::vector<Take> takes;
    std::vector<int> handled;
    for (int n : c.arrivals) {
      const Take t = receiver.receive(sent[static_cast<std::size_t>(n - 1)]);
      takes.push_back(t);
      if (t == Take::Handle) handled.push_back(std::stoi(sent[static_cast<std::size_t>(n - 1)]["data"]["contents"].get<std::string>()));
    }
    EXPECT_EQ(takes, c.takes);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(receiver.taken(), c.handled.back());
  }
}

TEST(PeerStream, UnacknowledgedMessagesGoAgainInOrderUntilAnAcknowledgementCoversThem) {
  PeerStream a, b;
  a.reset("9");
  b.reset("9");
  std::vector<json> sent;
  for (int i = 1; i <= 3; ++i) sent.push_back(a.stamp(chat(i)));
  EXPECT_EQ(a.unacked(), 3u);
  // Nothing goes again before it has waited its ticks.
  for (int i = 1; i < PeerStream::resendTicks; ++i) EXPECT_TRUE(a.tick().empty());
  std::vector<json> again = a.tick();
  ASSERT_EQ(again.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(PeerStream::seqOf(again[i]), static_cast<std::int64_t>(i + 1));
  // The receiver took the first two; its acknowledgement goes alone at its tick.
  ASSERT_EQ(b.receive(sent[0]), Take::Handle);
  ASSERT_EQ(b.receive(sent[1]), Take::Handle);
  const std::vector<json> ack = b.tick();
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0]["state"], game::STATE_ACK);
  EXPECT_EQ(ack[0]["ack"], 2);
  EXPECT_TRUE(b.tick().empty()) << "said once";
  EXPECT_EQ(a.receive(ack[0]), Take::Ack);
  EXPECT_EQ(a.unacked(), 1u);
  again = a.resendAll();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(PeerStream::seqOf(again[0]), 3);
  // An acknowledgement rides on the receiver's own message as well.
  ASSERT_EQ(b.receive(again[0]), Take::Handle);
  const json reply = b.stamp(chat(10));
  EXPECT_EQ(reply["ack"], 3);
  EXPECT_TRUE(b.tick().empty()) << "nothing owed once it rode on a message";
  EXPECT_EQ(a.receive(reply), Take::Handle);
  EXPECT_EQ(a.unacked(), 0u);
  // A repeat is acknowledged again: the first acknowledgement may be lost.
  EXPECT_EQ(b.receive(again[0]), Take::Repeat);
  EXPECT_EQ(b.tick().size(), 1u);
}

TEST(PeerStream, AnotherMatchsMessagesAreDroppedAndTheirAcknowledgementsReleaseNothing) {
  PeerStream a, b, old;
  a.reset("20");
  b.reset("20");
  old.reset("19");
  a.stamp(chat(1));
  a.stamp(chat(2));
  json stale = old.stamp(chat(1));
  stale["ack"] = 2;
  EXPECT_TRUE(a.otherMatch(stale));
  EXPECT_FALSE(a.otherMatch(chat(1))) << "an unstamped message may be ours";
  EXPECT_EQ(a.receive(stale), Take::OtherMatch);
  EXPECT_EQ(a.unacked(), 2u);
  EXPECT_EQ(b.receive(stale), Take::OtherMatch);
  EXPECT_EQ(b.taken(), 0);
  // An acknowledgement of more than was ever sent releases only what was.
  a.stamp(chat(3));
  EXPECT_EQ(a.receive(json{{"state", game::STATE_ACK}, {"ack", 1000}, {"b", "20"}}), Take::Ack);
  EXPECT_EQ(a.unacked(), 0u);
  EXPECT_EQ(PeerStream::seqOf(a.stamp(chat(4))), 4);
  // Messages without a number (an older device) are taken as they come.
  EXPECT_EQ(b.receive(chat(5)), Take::Handle);
  EXPECT_EQ(b.receive(chat(5)), Take::Handle);
  EXPECT_EQ(b.taken(), 0);
}

}  // namespace
