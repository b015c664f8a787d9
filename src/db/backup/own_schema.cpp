// The schema a backup may carry: every table, trigger, view and index exactly
// as the program's own schema steps make it at the backup's version, or as
// its start-up makes it beside the steps; the derived data's objects are
// dropped and made afresh, whatever the file holds of them. Anything else in
// a file from outside would run (a trigger on every sale), fail (an index on a
// function this program lacks) or change what a write does (a conflict
// clause, a default, a column's type) inside the shop's database once
// restored.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/backup/parts.h"
#include "db/derived/derived_data.h"
#include "db/schema_steps.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr const char* kForeignObject = "Bukan backup ORVEN POS ({} '{}' tidak dibuat oleh aplikasi ini)";
constexpr const char* kMissingObject = "Bukan backup ORVEN POS ({} '{}' tidak ada)";

// The tables SQLite makes itself (AUTOINCREMENT's counters, the planner's
// figures), with the text it gives them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kEngineTables = {{
    {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
    {"sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
    {"sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
}};

const SchemaObject* find_named(const std::vector<SchemaObject>& objects, const SchemaObject& wanted) {
  auto it = std::find_if(objects.begin(), objects.end(),
                         [&](const SchemaObject& o) { return o.type == wanted.type && o.name == wanted.name; });
  return it == objects.end() ? nullptr : &*it;
}

bool is_engine_table(const SchemaObject& object) {
  return std::any_of(kEngineTables.begin(), kEngineTables.end(),
                     [&](const auto& table) { return object.name == table.first && object.sql == table.second; });
}

bool is_engine_name(std::string_view name) {
  return std::any_of(kEngineTables.begin(), kEngineTables.end(),
                     [&](const auto& table) { return name == table.first; });
}

// A table's text as its definition: each column and table constraint in a
// common spelling (white space, letter case outside quotes and quoting of
// plain names aside), in their order, since statements that copy whole rows
// read the columns by place; and what follows the list (WITHOUT ROWID,
// STRICT). A table renamed into place, or written by hand in another layout,
// is the same table.
struct TableDefinition {
  std::vector<std::string> parts;
  std::string options;
  bool operator==(const TableDefinition&) const = default;
};

bool is_plain_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// One piece of the text in its common spelling: quoted text kept as it is
// (a plain name loses its double quotes), the rest in lower case with white
// space only where it separates two words.
std::string common_spelling(std::string_view text) {
  std::string out;
  bool pending_space = false;
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto put = [&](std::string_view piece) {
    if (pending_space && !out.empty() && word_char(out.back()) && word_char(piece.front())) out += ' ';
    pending_space = false;
    out += piece;
  };
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      pending_space = true;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::size_t end = i + 1;
      while (end < text.size()) {
        if (text[end] == close) {
          if (close != ']' && end + 1 < text.size() && text[end + 1] == close) {
            end += 2;  // a doubled quote inside
            continue;
          }
          break;
        }
        ++end;
      }
      std::string_view quoted = text.substr(i, std::min(end + 1, text.size()) - i);
      std::string_view inner = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string_view();
      put(c != '\'' && is_plain_name(inner) ? std::string(inner) : std::string(quoted));
      i += quoted.size();
      continue;
    }
    put(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))));
    ++i;
  }
  return out;
}

// Where each top-level comma of the column list stands.
std::vector<std::string_view> top_level_parts(std::string_view body) {
  std::vector<std::string_view> parts;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(body.substr(start));
  return parts;
}

TableDefinition table_definition(std::string_view sql) {
  std::size_t open = sql.find('(');
  std::size_t close = sql.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return {{common_spelling(sql)}, {}};
  TableDefinition definition;
  for (std::string_view part : top_level_parts(sql.substr(open + 1, close - open - 1))) {
    definition.parts.push_back(common_spelling(part));
  }
  definition.options = common_spelling(sql.substr(close + 1));
  return definition;
}

// Whether the file's object is the program's: a table by its definition, a
// virtual table, trigger, view or index by its whole text.
bool same_object(const SchemaObject& own, const SchemaObject& held) {
  if (own.sql == held.sql) return true;
  bool plain_table = own.type == "table" && !own.sql.starts_with("CREATE VIRTUAL");
  return plain_table && !held.sql.starts_with("CREATE VIRTUAL") &&
         table_definition(own.sql) == table_definition(held.sql);
}

// What a fresh file holds after the schema steps up to `version`.
std::vector<SchemaObject> step_objects(std::int64_t version) {
  if (version == LATEST_SCHEMA_VERSION) return fresh_schema().steps;
  Db fresh = Db::open_memory();
  apply_schema_steps(fresh, version);
  return schema_objects(fresh);
}

struct StartupObjects {
  std::vector<SchemaObject> kept;  // compared as the start-up makes them (the ticket table)
  std::set<std::string> derived;   // the derived data's names, of any kind
};

// What the start-up adds beside the steps, on a fresh file at the newest
// version.
StartupObjects startup_objects() {
  StartupObjects startup{fresh_schema().kept, {}};
  for (const SchemaObject& object : fresh_schema().derived) startup.derived.insert(object.name);
  // What earlier builds derived is the program's own too: the start drops
  // it from a live file, and the restore from a backup.
  startup.derived.merge(retired_derived_names());
  return startup;
}

std::string_view kind_text(std::string_view type) {
  if (type == "index") return "indeks";
  if (type == "table") return "tabel";
  return type;  // "trigger", "view"
}

// The lists are the program's own, fixed when it was built: each is made on
// a fresh file once per process (some 50 ms), then kept.
struct OwnObjects {
  const std::vector<SchemaObject>& steps;
  const StartupObjects& startup;
};
OwnObjects own_objects(std::int64_t version) {
  static std::mutex mutex;
  static std::map<std::int64_t, std::vector<SchemaObject>> steps_at;
  static std::optional<StartupObjects> startup;
  std::lock_guard lock(mutex);
  auto it = steps_at.find(version);
  if (it == steps_at.end()) it = steps_at.emplace(version, step_objects(version)).first;
  if (!startup) startup = startup_objects();
  return {it->second, *startup};
}

}  // namespace

Status refuse_foreign_objects(Db& db, std::int64_t version) {
  // Versions below the first step hold no object of the steps.
  const auto [steps, startup] = own_objects(std::clamp<std::int64_t>(version, 0, LATEST_SCHEMA_VERSION));
  const std::vector<SchemaObject> held = schema_objects(db);
  for (const SchemaObject& object : held) {
    if (startup.derived.contains(object.name) || is_engine_table(object)) continue;
    const SchemaObject* own = find_named(steps, object);
    if (!own) own = find_named(startup.kept, object);
    if (!own || !same_object(*own, object))
      return fail(fmt::format(kForeignObject, kind_text(object.type), object.name));
  }
  // A file that lacks what its version's steps make is of another version
  // than it says, or no backup of this program.
  for (const SchemaObject& own : steps) {
    if (is_engine_name(own.name) || find_named(held, own)) continue;
    return fail(fmt::format(kMissingObject, kind_text(own.type), own.name));
  }
  return ok();
}

void drop_derived_objects(Db& db) { drop_named_objects(db, own_objects(LATEST_SCHEMA_VERSION).startup.derived); }

}  // namespace orven::db
