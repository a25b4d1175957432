#pragma once
// The one place that knows both table models.

#include <memory>

#include "game/table/sim/table_model.h"

namespace game::table {

std::unique_ptr<TableModel> makeTableModel(TableKind kind, TableGeometry geometry, TableOptions options = {});

}  // namespace game::table
