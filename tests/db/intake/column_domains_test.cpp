// Every column of every table the program stores has one declared domain
// (db/stored_rules.h): a figure's bounds (StoredBound), a text's check
// (StoredText), a link to another record (StoredLink) or a declared form
// (StoredDomain: a flag, a set of values, a time or a date, a figure of
// every figure's bounds, the row's key, or a text kept free). The columns are
// the engine's own, from the program's schema; no list of them is kept here.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "db/intake/columns.h"
#include "db/stored_rules.h"

namespace orven::db {
namespace {

// The declarations that name the column, each a domain of its own; the links
// of one column (a reference read by its kind) count as one, where nothing
// else declares it.
std::vector<std::string> domain_declarations(std::string_view table, std::string_view column) {
  const StoredRules& rules = stored_rules();
  std::vector<std::string> found;
  for (const StoredBound& b : rules.bounds) {
    if (b.table == table && b.column == column) found.emplace_back("bound");
  }
  for (const StoredText& t : rules.texts) {
    if (t.table == table && t.column == column) found.emplace_back("text");
  }
  for (const StoredDomain& d : rules.domains) {
    if (d.table == table && d.column == column) found.push_back(fmt::format("form {}", static_cast<int>(d.form)));
  }
  // A link is the domain of a reference no other declaration names; a
  // figure held to what its record holds (a layer's value) keeps its own.
  if (found.empty()) {
    for (const StoredLink& l : rules.links) {
      if (l.table == table && l.column == column) {
        found.emplace_back("link");
        break;
      }
    }
  }
  return found;
}

TEST(ColumnDomains, EveryColumnOfEveryTableHasExactlyOneDeclaredDomain) {
  int columns = 0;
  for (const intake::TableRule& table : intake::table_rules()) {
    for (const intake::ColumnRule& column : table.columns) {
      ++columns;
      std::vector<std::string> found = domain_declarations(table.name, column.name);
      EXPECT_EQ(found.size(), 1u) << table.name << "." << column.name << " has "
                                  << (found.empty() ? std::string("no domain")
                                                    : fmt::format("{}", fmt::join(found, ", ")));
    }
  }
  EXPECT_GT(columns, 0);
}

}  // namespace
}  // namespace orven::db
