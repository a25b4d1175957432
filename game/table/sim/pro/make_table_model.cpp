/*
 * Builds the Pro table for TableKind::Pro and the classic Table for every other kind, handing
 * ownership to the caller.
 */
#include "game/table/sim/pro/make_table_model.h"

#include "game/table/sim/pro/pro_table.h"
#include "game/table/sim/table.h"

namespace game::table {

std::unique_ptr<TableModel> makeTableModel(TableKind kind, TableGeometry geometry, TableOptions options) {
  if (kind == TableKind::Pro) return std::make_unique<ProTable>(std::move(geometry), options);
  return std::make_unique<Table>(std::move(geometry), options);
}

}  // namespace game::table
