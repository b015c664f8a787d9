#pragma once
// What the intake check knows of each column of the program's own tables:
// how the program's readers read it, and what its writer keeps true of it
// (db/stored_rules.h): the bound of a figure, the check of a text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/store/database.h"
#include "db/stored_rules.h"

namespace orven::db::intake {

// How the readers read a column's values.
enum class Read {
  Whole64,  // Query::int64
  Whole32,  // Query::int32: a larger whole number throws
  Number,   // Query::real: an integer or a real
  Text,     // as text, or through a CAST: anything but a blob
};

// The smallest and largest number a column may hold, both included.
struct Bound {
  std::int64_t low = 0;
  std::int64_t high = 0;
};

struct ColumnRule {
  std::string name;
  Read read = Read::Text;
  Bound bound;                           // for Whole64, Whole32 and Number
  bool null_taken = false;               // a NULL passes whatever the bound (else it reads as 0)
  const StoredText* written = nullptr;   // for Text: its writer's check, if any
  const StoredDomain* domain = nullptr;  // its declared form, where it is declared as one
  bool nullable = true;                  // the program's column takes a NULL
  bool null_refused = false;             // its readers read no NULL, whatever the schema takes
};

struct TableRule {
  std::string name;
  std::vector<ColumnRule> columns;
};

// SQLite's affinity of a column's declared type, by its rules.
enum class Affinity { Integer, Text, Blob, Real, Numeric };
Affinity affinity_of(std::string declared);

// The file's spelling of the program's column of the table in the attached
// `schema`; none when the file's table lacks it (or the table itself). Both
// names come from the program's own rules, never from the file.
std::optional<std::string> file_column(Db& db, std::string_view schema, std::string_view table,
                                       std::string_view column);

// Every table of the program's own schema at its newest version, with the
// start-up's kept table and SQLite's counters, but none of the derived data;
// made on a fresh in-memory file once per process, then kept.
const std::vector<TableRule>& table_rules();

}  // namespace orven::db::intake
