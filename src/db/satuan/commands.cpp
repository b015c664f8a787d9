// The unit commands: decode, open the connection, run the operation, answer.

#include "db/master_data/paged_list.h"
#include "db/satuan.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

Json satuan_row_json(const SatuanRow& r) {
  return Json{{"id_satuan", r.id_satuan},
              {"nama_satuan", r.nama_satuan},
              {"urutan", r.urutan},
              {"created_at", json_or_null(r.created_at)}};
}

SatuanInput read_satuan_input(const Args& args) {
  auto r = args["data"].record("SatuanInput", 2);
  SatuanInput input;
  input.nama_satuan = r["nama_satuan"].text();
  input.urutan = r["urutan"].opt_i64();
  return input;
}

Result<Json> db_create_satuan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  SatuanInput input = read_satuan_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(std::int64_t id, create_satuan(db, actor_id, input));
    return Json(id);
  });
}

Result<Json> db_update_satuan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  SatuanInput input = read_satuan_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(update_satuan(db, actor_id, id, input));
    return Json();
  });
}

Result<Json> db_delete_satuan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(delete_satuan(db, actor_id, id));
    return Json();
  });
}

Result<Json> db_get_satuan_all(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return rows_json(get_satuan_all(db, search), satuan_row_json); });
}

constexpr CommandRow kSatuanCommands[] = {
    {"db_create_satuan", db_create_satuan},
    {"db_update_satuan", db_update_satuan},
    {"db_delete_satuan", db_delete_satuan},
    {"db_get_satuan_all", db_get_satuan_all},
};

}  // namespace

std::span<const CommandRow> satuan_commands() { return kSatuanCommands; }

}  // namespace orven::db
