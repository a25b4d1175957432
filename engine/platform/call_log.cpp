/*
 * Keeps calls as JSON objects in one array, in call order; draining swaps that array for an empty
 * one.
 */
#include "engine/platform/call_log.h"

namespace engine {

void CallLog::record(std::string service, std::string call, nlohmann::json args) {
  entries_.push_back({{"service", std::move(service)}, {"call", std::move(call)}, {"args", std::move(args)}});
}

nlohmann::json CallLog::drain() {
  nlohmann::json out = nlohmann::json::array();
  out.swap(entries_);
  return out;
}

}  // namespace engine
