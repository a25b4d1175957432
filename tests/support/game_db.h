#pragma once
// Read-only look-ups in the game server's database, for tests that check
// what the server stored. A target that uses it links SQLite.
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using DbRow = std::vector<std::optional<std::string>>;  // columns as text; SQL NULL as nullopt

// The first row of `sql` (text `params` bound to ?1, ?2 ...) on game.sqlite3
// in `dataDir`; nullopt when there is no row or the database cannot be read.
// A writer busy on it is waited for up to 2 s.
inline std::optional<DbRow> firstRow(const std::filesystem::path& dataDir, const std::string& sql,
                                     const std::vector<std::string>& params = {}) {
  sqlite3* db = nullptr;
  const std::string file = (dataDir / "game.sqlite3").string();
  std::optional<DbRow> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) {
        DbRow row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const auto* text = sqlite3_column_text(st, c);
          if (sqlite3_column_type(st, c) == SQLITE_NULL || text == nullptr)
            row.emplace_back();
          else
            row.emplace_back(reinterpret_cast<const char*>(text));
        }
        out = std::move(row);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace test_support
