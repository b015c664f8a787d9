// The category commands: decode, open the connection, run the operation, answer.

#include "db/kategori.h"
#include "db/master_data/paged_list.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

Json kategori_row_json(const KategoriRow& r) {
  return Json{{"id_kategori", r.id_kategori},
              {"nama_kategori", r.nama_kategori},
              {"slug", json_or_null(r.slug)},
              {"urutan", r.urutan},
              {"created_at", json_or_null(r.created_at)}};
}

KategoriInput read_kategori_input(const Args& args) {
  auto r = args["data"].record("KategoriInput", 2);
  KategoriInput input;
  input.nama_kategori = r["nama_kategori"].text();
  input.urutan = r["urutan"].opt_i64();
  return input;
}

Result<Json> db_create_kategori(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  KategoriInput input = read_kategori_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(std::int64_t id, create_kategori(db, actor_id, input));
    return Json(id);
  });
}

Result<Json> db_update_kategori(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  KategoriInput input = read_kategori_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(update_kategori(db, actor_id, id, input));
    return Json();
  });
}

Result<Json> db_delete_kategori(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(delete_kategori(db, actor_id, id));
    return Json();
  });
}

Result<Json> db_get_kategori_list(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    Json out = Json::array();
    for (const KategoriPick& k : get_kategori_list(db)) {
      out.push_back(Json{{"id_kategori", k.id_kategori}, {"nama_kategori", k.nama_kategori}});
    }
    return out;
  });
}

Result<Json> db_get_kategori_all(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return rows_json(get_kategori_all(db, search), kategori_row_json); });
}

constexpr CommandRow kKategoriCommands[] = {
    {"db_create_kategori", db_create_kategori},   {"db_update_kategori", db_update_kategori},
    {"db_delete_kategori", db_delete_kategori},   {"db_get_kategori_list", db_get_kategori_list},
    {"db_get_kategori_all", db_get_kategori_all},
};

}  // namespace

std::span<const CommandRow> kategori_commands() { return kKategoriCommands; }

}  // namespace orven::db
