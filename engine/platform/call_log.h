#pragma once
// Record of the calls made to platform services (ads, analytics, social, URL
// opener, notifications ...). The automation's dump lists and clears it.

#include <nlohmann/json.hpp>

#include <string>

namespace engine {

class CallLog {
 public:
  // Appends {"service", "call", "args"}.
  void record(std::string service, std::string call, nlohmann::json args = nlohmann::json::object());
  // Every entry since the last drain, oldest first; the log is empty after.
  nlohmann::json drain();
  // Entries kept so far, without clearing.
  const nlohmann::json& peek() const { return entries_; }

 private:
  nlohmann::json entries_ = nlohmann::json::array();
};

}  // namespace engine
