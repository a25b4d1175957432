#pragma once
// The game messages between the two devices of a match, made reliable over
// a relay that loses whatever is published while either side's link is down
// (and whatever was in flight when a relay node restarted).
//
// Every message we send carries its number ("seq") and the pairing's id
// ("b"); it is kept until the opponent's acknowledgement ("ack": the last
// number it took, in order) covers it, and sent again, all kept ones in
// order, while it is not. The opponent's messages are taken once each and in
// their order: a repeat is dropped, one that comes after a gap waits for the
// gap to be sent again. Acknowledgements ride on our own messages and, when
// we have nothing to say, go out alone at the next tick.
//
// Messages without a number (an older device, a hand-made test message) are
// taken as they come.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class PeerStream {
 public:
  // What to do with a received message.
  enum class Take {
    Handle,     // new and next in order (or unnumbered): act on it
    Repeat,     // taken before: drop
    Gap,        // an earlier one is missing: drop, it comes again in order
    OtherMatch, // stamped with another pairing's id: drop
    Ack,        // an acknowledgement alone: nothing to act on
  };

  // A new match: nothing sent, kept or taken. `match`: the pairing's id, or
  // empty when unknown (then not checked).
  void reset(std::string match);

  // Numbers `message`, keeps it until acknowledged and returns it as sent.
  nlohmann::json stamp(nlohmann::json message);
  // A received message (its "ack" is applied to what we keep, whatever else
  // comes of it).
  Take receive(const nlohmann::json& message);
  // Takes a numbered message past a gap: one that stands for everything
  // before it (a whole table state). Its number must be ahead of ours.
  void skipTo(std::int64_t seq);
  // Once a second: the acknowledgement alone when we took something since
  // we last said so, and every kept message again when the oldest has waited
  // `resendTicks` ticks. Returns what to send, in order.
  std::vector<nlohmann::json> tick();
  // Every kept message again now (a link just came back); the pending
  // acknowledgement rides on them, or goes alone.
  std::vector<nlohmann::json> resendAll();

  static std::int64_t seqOf(const nlohmann::json& message);
  // Stamped with a pairing's id other than ours.
  bool otherMatch(const nlohmann::json& message) const;
  std::int64_t taken() const { return taken_; }
  std::int64_t lastSent() const { return sent_; }
  std::size_t unacked() const { return kept_.size(); }
  nlohmann::json dump() const;

  // Ticks an unacknowledged message waits before it is sent again: beyond
  // the round trip of a poor link (up to a second's stall each way) and the
  // opponent's one-tick delay in acknowledging.
  static constexpr int resendTicks = 3;

 private:
  nlohmann::json ackMessage() const;
  void applyAck(const nlohmann::json& message);

  std::string match_;
  std::int64_t sent_ = 0;   // the last number we gave
  std::int64_t taken_ = 0;  // the opponent's last number we took in order
  bool ackOwed_ = false;    // taken_ moved since we last told the opponent
  struct Kept {
    nlohmann::json message;
    int waited = 0;  // ticks since it was last sent
  };
  std::deque<Kept> kept_;
  // Counters for testers and soaks.
  int resent_ = 0, repeats_ = 0, gaps_ = 0, otherMatch_ = 0;
};

}  // namespace game
