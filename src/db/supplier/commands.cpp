// The supplier commands: decode, open the connection, run the operation, answer.

#include "db/master_data/paged_list.h"
#include "db/store/connection.h"
#include "db/store/task.h"
#include "db/supplier.h"

namespace orven::db {
namespace {

Json supplier_row_json(const SupplierRow& r) {
  return Json{{"id_supplier", r.id_supplier},
              {"nama", json_or_null(r.nama)},
              {"alamat", json_or_null(r.alamat)},
              {"telepon", json_or_null(r.telepon)},
              {"created_at", json_or_null(r.created_at)}};
}

SupplierInput read_supplier_input(const Args& args) {
  auto r = args["data"].record("SupplierInput", 3);
  SupplierInput input;
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

Result<Json> db_get_supplier_paginated(const Args& args, const CommandContext& ctx) {
  PageRequest request = read_page_request(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    return page_json(get_supplier_paginated(db, request), supplier_row_json);
  });
}

Result<Json> db_create_supplier(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  SupplierInput input = read_supplier_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(std::int64_t id, create_supplier(db, actor_id, input));
    return Json(id);
  });
}

Result<Json> db_update_supplier(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  SupplierInput input = read_supplier_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(update_supplier(db, actor_id, id, input));
    return Json();
  });
}

Result<Json> db_delete_supplier(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(delete_supplier(db, actor_id, id));
    return Json();
  });
}

// The writes check the Admin themselves; the list (with addresses and
// telephone numbers) serves only the Admin's screens, so the bridge keeps it
// for an Admin too.
constexpr CommandRow kSupplierCommands[] = {
    {"db_get_supplier_paginated", db_get_supplier_paginated, Access::Admin},
    {"db_create_supplier", db_create_supplier},
    {"db_update_supplier", db_update_supplier},
    {"db_delete_supplier", db_delete_supplier},
};

}  // namespace

std::span<const CommandRow> supplier_commands() { return kSupplierCommands; }

}  // namespace orven::db
