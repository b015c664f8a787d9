// The counter's commands: decode, open the connection, call the service, answer.

#include "db/connection.h"
#include "db/kasir.h"

namespace orven::db {
namespace {

Result<Json> db_search_member(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  Db db = open_db_connection(ctx.app);
  Json list = Json::array();
  for (const MemberKasirRow& row : search_member(db, search)) list.push_back(to_json(row));
  return list;
}

constexpr CommandRow kCommands[] = {
    {"db_search_member", db_search_member, Access::SignedIn},
};

}  // namespace

std::span<const CommandRow> kasir_commands() { return kCommands; }

}  // namespace orven::db
