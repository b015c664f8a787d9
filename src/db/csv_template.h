#pragma once
// The two commands that help prepare an import without touching the
// database: a ready-to-fill template per entity, and how a picked file will
// be understood.

#include <span>
#include <string>
#include <vector>

#include "base/command.h"
#include "db/csv_read.h"

namespace orven::db {

// The header and the two sample rows of the entity's template.
struct CsvTemplate {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};
CsvTemplate csv_template(CsvEntity entity);

// db_csv_template, db_csv_preview.
std::span<const CommandRow> csv_template_commands();

}  // namespace orven::db
