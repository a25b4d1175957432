/*
 * Numbers outgoing messages and keeps copies until a received acknowledgement covers them, while
 * sorting incoming ones into new, repeated, early or foreign. Nothing is sent from here: stamp,
 * tick and resendAll return the messages for the caller to publish in order. Both directions share
 * the acknowledgement state, so whatever goes out also reports what was taken.
 */
#include "game/online/match/peer_stream.h"

#include "game/shell/constants.h"

namespace game {

using nlohmann::json;

namespace {
// A number in a peer message: a positive whole number, else 0.
std::int64_t positive(const json& m, const char* key) {
  if (!m.is_object() || !m.contains(key) || !m[key].is_number_integer()) return 0;
  const auto v = m[key].get<std::int64_t>();
  return v > 0 ? v : 0;
}
}  // namespace

void PeerStream::reset(std::string match) {
  match_ = std::move(match);
  sent_ = taken_ = 0;
  ackOwed_ = false;
  kept_.clear();
  resent_ = repeats_ = gaps_ = otherMatch_ = 0;
}

std::int64_t PeerStream::seqOf(const json& message) { return positive(message, "seq"); }

json PeerStream::stamp(json message) {
  message["seq"] = ++sent_;
  if (!match_.empty()) message["b"] = match_;
  kept_.push_back({message, 0});
  // The acknowledgement is not kept with it: the one sent is always the latest.
  json out = message;
  out["ack"] = taken_;
  ackOwed_ = false;
  return out;
}

void PeerStream::applyAck(const json& message) {
  // Acknowledgements are cumulative: with 4, 5 and 6 kept, an ack of 5 leaves only 6. A missing
  // ack reads as 0 and releases nothing.
  const std::int64_t n = positive(message, "ack");
  // Never beyond what we sent: a stale match's number is no proof.
  while (!kept_.empty() && seqOf(kept_.front().message) <= std::min(n, sent_)) kept_.pop_front();
}

bool PeerStream::otherMatch(const json& message) const {
  return message.is_object() && message.contains("b") && !match_.empty() && message["b"] != match_;
}

PeerStream::Take PeerStream::receive(const json& message) {
  // Checked before the ack is read, so another pairing's numbers cannot release our kept messages.
  if (otherMatch(message)) {
    ++otherMatch_;
    return Take::OtherMatch;
  }
  applyAck(message);
  if (message.is_object() && message.value("state", json()) == STATE_ACK) return Take::Ack;
  const std::int64_t seq = seqOf(message);
  if (seq == 0) return Take::Handle;
  if (seq <= taken_) {
    ++repeats_;
    ackOwed_ = true;  // our acknowledgement may have been lost
    return Take::Repeat;
  }
  // With taken_ at 4, message 6 is refused and taken_ stays put, so the sender keeps 5 and 6 and
  // repeats both.
  if (seq > taken_ + 1) {
    ++gaps_;
    return Take::Gap;
  }
  taken_ = seq;
  ackOwed_ = true;
  return Take::Handle;
}

void PeerStream::skipTo(std::int64_t seq) {
  if (seq <= taken_) return;
  // Skipped numbers that arrive later count as repeats.
  taken_ = seq;
  ackOwed_ = true;
}

json PeerStream::ackMessage() const {
  json m{{"state", STATE_ACK}, {"ack", taken_}};
  if (!match_.empty()) m["b"] = match_;
  return m;
}

std::vector<json> PeerStream::tick() {
  for (Kept& k : kept_) ++k.waited;
  // Returning early loses no owed acknowledgement, because resendAll puts it on every message.
  if (!kept_.empty() && kept_.front().waited >= resendTicks) return resendAll();
  std::vector<json> out;
  if (ackOwed_) {
    out.push_back(ackMessage());
    ackOwed_ = false;
  }
  return out;
}

std::vector<json> PeerStream::resendAll() {
  std::vector<json> out;
  for (Kept& k : kept_) {
    k.waited = 0;
    json m = k.message;
    m["ack"] = taken_;
    out.push_back(std::move(m));
    ++resent_;
  }
  if (out.empty() && ackOwed_) out.push_back(ackMessage());
  ackOwed_ = false;
  return out;
}

json PeerStream::dump() const {
  return {{"sent", sent_},
          {"taken", taken_},
          {"unacked", kept_.size()},
          {"resent", resent_},
          {"repeats", repeats_},
          {"gaps", gaps_},
          {"otherMatch", otherMatch_}};
}

}  // namespace game
