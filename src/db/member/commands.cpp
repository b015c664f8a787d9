// The member commands, in the master areas' one shape, and the code
// suggestion.

#include "db/master_data/commands.h"
#include "db/member.h"

namespace orven::db {
namespace {

Json member_row_json(const MemberRow& r) {
  return Json{{"id_member", r.id_member},           {"kode_member", json_or_null(r.kode_member)},
              {"nama", json_or_null(r.nama)},       {"alamat", json_or_null(r.alamat)},
              {"telepon", json_or_null(r.telepon)}, {"created_at", json_or_null(r.created_at)}};
}

MemberInput read_member_input(RecordReader& r) {
  MemberInput input;
  input.kode_member = r["kode_member"].opt_text();
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

constexpr MasterArea<MemberInput, MemberRow> kMember{.record = "MemberInput",
                                                     .fields = 4,
                                                     .read_input = read_member_input,
                                                     .create = create_member,
                                                     .update = update_member,
                                                     .remove = delete_member,
                                                     .row_json = member_row_json,
                                                     .paged = get_member_paginated};

Result<Json> db_generate_kode_member(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kMasterTask, [&](Db& db) -> Result<Json> { return Json(generate_member_code(db)); });
}

// The writes check the Admin themselves; the list and the code suggestion (with addresses and
// telephone numbers) serve only the Admin's screens, so the bridge keeps them
// for an Admin too.
constexpr CommandRow kMemberCommands[] = {
    reading({"db_generate_kode_member", db_generate_kode_member, Access::Admin}),
    reading({"db_get_member_paginated", master_paged_list<kMember>, Access::Admin}),
    {"db_create_member", master_create<kMember>},
    {"db_update_member", master_update<kMember>},
    {"db_delete_member", master_delete<kMember>},
};

}  // namespace

std::span<const CommandRow> member_commands() { return kMemberCommands; }

}  // namespace orven::db
