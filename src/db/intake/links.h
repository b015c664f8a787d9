#pragma once
// The intake's part of the links between records (db/stored_rules.h,
// StoredLink and StoredWithin): a file's row naming a record the file does
// not hold where the writers keep one, or carrying with the rows before it
// more than the record they name holds.

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/store/database.h"

namespace orven::db::intake {

// A row that breaks a link: its place in its table's own order (1 for the
// first) and the program's name of the column it is refused at.
struct LinkRefusal {
  std::int64_t place = 0;
  std::string_view column;
};

// The first row of `table` in the attached `schema` that names no record of
// a kept link (StoredLink, Exists), or else carries a record's sum past its
// limit (StoredWithin); a link or limit whose columns the file lacks is left
// out. Throws DbError.
std::optional<LinkRefusal> first_link_refusal(Db& db, std::string_view schema, std::string_view table);

}  // namespace orven::db::intake
