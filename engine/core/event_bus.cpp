/*
 * Keeps listeners in two maps that must change together: the entries of each name in order of
 * adding, and the name behind each id, which lets removal by id find its list. dispatch walks a
 * copy of the list, and the live flag on the shared entries tells it about removals made
 * meanwhile.
 */
#include "engine/core/event_bus.h"

#include <algorithm>

namespace engine {

EventBus::ListenerId EventBus::add(const std::string& name, Listener fn, std::weak_ptr<void> owner) {
  ListenerId id = nextId_++;
  auto e = std::make_shared<Entry>();
  e->id = id;
  e->fn = std::move(fn);
  e->owner = Watch(std::move(owner));
  byName_[name].push_back(std::move(e));
  nameOf_[id] = name;
  return id;
}

void EventBus::removeListener(ListenerId id) {
  auto it = nameOf_.find(id);
  if (it == nameOf_.end()) return;
  auto& list = byName_[it->second];
  for (auto& e : list) {
    // The flag stops a running dispatch, whose copy of the list still holds this entry.
    if (e->id == id) e->live = false;
  }
  // Entries are shared with any snapshot being dispatched, so erasing is safe.
  list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& e) { return e->id == id; }), list.end());
  nameOf_.erase(it);
}

void EventBus::removeListeners(const std::string& name) {
  auto it = byName_.find(name);
  if (it == byName_.end()) return;
  for (auto& e : it->second) {
    e->live = false;
    nameOf_.erase(e->id);
  }
  it->second.clear();
}

bool EventBus::dispatch(const std::string& name, const nlohmann::json& params) {
  auto it = byName_.find(name);
  if (it == byName_.end() || it->second.empty()) return false;
  const auto snapshot = it->second;  // listeners may change the list
  bool handled = false;
  for (const auto& e : snapshot) {
    if (!e->live) continue;
    if (e->owner.expired()) {
      removeListener(e->id);
      continue;
    }
    // A true result does not stop the later listeners.
    if (e->fn(params)) handled = true;
  }
  return handled;
}

int EventBus::listenerCount(const std::string& name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return 0;
  int n = 0;
  // Expired owners' entries stay listed until the next dispatch, so they are skipped here.
  for (const auto& e : it->second) {
    if (e->live && !e->owner.expired()) ++n;
  }
  return n;
}

}  // namespace engine
