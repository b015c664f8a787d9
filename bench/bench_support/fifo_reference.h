#pragma once
// The FIFO cost report's inventory read as it was before the kept totals of
// the layers: each product's open layers summed over the layers themselves.
// The report's answer must stay that read's, byte for byte; the tests and the
// performance report compare the two.

#include <string>
#include <vector>

#include "db/store/database.h"

namespace orven::bench {

std::string fifo_inventory_from_layers_sql();

// Every row of a statement, its columns as text joined by "|" (NULL as "NULL",
// a REAL as the shortest text that reads back as the same value).
std::vector<std::string> statement_rows(db::Db& db, const std::string& sql);

}  // namespace orven::bench
