#pragma once
// App-wide named events with a JSON params table. Adding or removing
// listeners while an event is dispatched is safe: a listener removed during
// a dispatch is not called afterwards, one added is called from the next
// dispatch on.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"

namespace engine {

class EventBus {
 public:
  using ListenerId = int;
  // Returns true when it handled the event (see dispatch()).
  using Listener = std::function<bool(const nlohmann::json& params)>;

  // owner: optional liveness token; the listener is dropped once it expires.
  // Accepts listeners returning bool or void (void counts as not handled).
  template <class F>
  ListenerId addListener(const std::string& name, F&& fn, std::weak_ptr<void> owner = {}) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, const nlohmann::json&>>) {
      return add(name, Listener([f = std::forward<F>(fn)](const nlohmann::json& p) mutable {
                   f(p);
                   return false;
                 }),
                 std::move(owner));
    } else {
      return add(name, Listener(std::forward<F>(fn)), std::move(owner));
    }
  }
  void removeListener(ListenerId id);
  // Removes every listener of the event name.
  void removeListeners(const std::string& name);

  // Calls every listener of name in the order they were added. Returns true
  // when at least one returned true (for instance a key it handled).
  bool dispatch(const std::string& name, const nlohmann::json& params = nlohmann::json::object());
  int listenerCount(const std::string& name) const;

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
    Watch owner;
    bool live = true;
  };
  ListenerId add(const std::string& name, Listener fn, std::weak_ptr<void> owner);

  std::unordered_map<std::string, std::vector<std::shared_ptr<Entry>>> byName_;
  std::unordered_map<ListenerId, std::string> nameOf_;
  ListenerId nextId_ = 1;
};

}  // namespace engine
