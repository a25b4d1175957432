/*
 * Loads a JSON list of promoted apps and the icon each one names, and keeps both in memory. The
 * constructor does the disk reading and throws if the file, its shape or an icon is bad. Both
 * lookups then answer from what it stored.
 */
#include "promo_wall.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace server::game {

namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Icon names become part of a URL path and a file name: plain names only.
bool plainName(const std::string& n) {
  // With no leading dot and no slash, a name such as "../x" can't lead out of the icon folder.
  if (n.empty() || n.size() > 64 || n[0] == '.') return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

}  // namespace

PromoWall::PromoWall(const std::string& file, const std::string& baseUrl) {
  auto folder = std::filesystem::path(file).parent_path() / "wall";
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(readFile(file));
  } catch (const nlohmann::json::exception& e) {
    // readFile's own errors already name the path and pass through.
    throw std::runtime_error(file + ": " + e.what());
  }
  if (!doc.is_object() || !doc.contains("apps") || !doc["apps"].is_array())
    throw std::runtime_error(file + ": expected an object with an \"apps\" array");
  auto list = nlohmann::ordered_json::array();
  for (auto& app : doc["apps"]) {
    std::string icon = app.value("icon", "");
    if (!plainName(icon)) throw std::runtime_error(file + ": bad icon name \"" + icon + "\"");
    // Two apps may share an icon: it is read once but listed twice.
    if (!icons_.count(icon)) icons_[icon] = readFile(folder / icon);
    // Key order is the one the app's list documents: img, url, desc.
    nlohmann::ordered_json entry;
    entry["img"] = baseUrl + kIconRoute + icon;
    entry["url"] = app.value("url", "");
    entry["desc"] = app.value("desc", "");
    list.push_back(entry);
  }
  listJson_ = list.dump();
}

const std::string* PromoWall::icon(const std::string& name) const {
  // The pointer leads into icons_, unchanged after construction, so it lasts as long as this
  // object.
  auto it = icons_.find(name);
  return it == icons_.end() ? nullptr : &it->second;
}

}  // namespace server::game
