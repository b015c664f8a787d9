// The member commands: decode, open the connection, run the operation, answer.

#include "db/master_data/paged_list.h"
#include "db/member.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

Json member_row_json(const MemberRow& r) {
  return Json{{"id_member", r.id_member},           {"kode_member", json_or_null(r.kode_member)},
              {"nama", json_or_null(r.nama)},       {"alamat", json_or_null(r.alamat)},
              {"telepon", json_or_null(r.telepon)}, {"created_at", json_or_null(r.created_at)}};
}

MemberInput read_member_input(const Args& args) {
  auto r = args["data"].record("MemberInput", 4);
  MemberInput input;
  input.kode_member = r["kode_member"].opt_text();
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

Result<Json> db_generate_kode_member(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> { return Json(generate_member_code(db)); });
}

Result<Json> db_get_member_paginated(const Args& args, const CommandContext& ctx) {
  PageRequest request = read_page_request(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    return page_json(get_member_paginated(db, request), member_row_json);
  });
}

Result<Json> db_create_member(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  MemberInput input = read_member_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(std::int64_t id, create_member(db, actor_id, input));
    return Json(id);
  });
}

Result<Json> db_update_member(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  MemberInput input = read_member_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(update_member(db, actor_id, id, input));
    return Json();
  });
}

Result<Json> db_delete_member(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(delete_member(db, actor_id, id));
    return Json();
  });
}

// The writes check the Admin themselves; the list and the code suggestion (with addresses and
// telephone numbers) serve only the Admin's screens, so the bridge keeps them
// for an Admin too.
constexpr CommandRow kMemberCommands[] = {
    {"db_generate_kode_member", db_generate_kode_member, Access::Admin},
    {"db_get_member_paginated", db_get_member_paginated, Access::Admin},
    {"db_create_member", db_create_member},
    {"db_update_member", db_update_member},
    {"db_delete_member", db_delete_member},
};

}  // namespace

std::span<const CommandRow> member_commands() { return kMemberCommands; }

}  // namespace orven::db
