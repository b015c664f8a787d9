// The promotion commands: decode, open the connection, call the module,
// answer. Only the administrator's promotion screen calls them.

#include "db/promo.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// Connects the promotion screen's command names to the promotion module. Each handler that takes
// arguments decodes them before entering run_task, then does its database work in a callback that
// receives the connection. The callbacks capture the decoded locals by reference, so they must
// finish before the handler returns.
Result<Json> db_save_promo(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  PromoInput input = read_promo_input(args["data"]);
  return run_task(ctx, kBareTextTask, [&](Db& db) { return save_promo(db, actor_id, input); });
}

// The code is only a suggestion: two calls with no save between them get the same one, for example
// PRM-000013 twice when PRM-000012 is the largest.
Result<Json> db_generate_kode_promo(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> { return Json(next_promo_code(db)); });
}

Result<Json> db_search_produk_promo(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    Json list = Json::array();
    for (const ProdukPromoRow& row : search_promo_products(db, search)) list.push_back(to_json(row));
    return list;
  });
}

Result<Json> db_get_promos(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  std::string filter_status = args.text("filterStatus");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    Json list = Json::array();
    for (const PromoRow& row : get_promos(db, search, filter_status)) list.push_back(to_json(row));
    return list;
  });
}

Result<Json> db_get_promo_detail(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("promoId");
  // The module's Result is passed on whole, so the failure for an unknown id reaches the caller.
  return run_task(ctx, kBareTextTask, [&](Db& db) { return get_promo_detail(db, id); });
}

Result<Json> db_set_promo_active(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  bool active = args.boolean("active");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // Without this check a promotion that no longer exists would be answered as a success.
    ORVEN_CHECK(set_promo_active(db, actor_id, id, active));
    return Json();
  });
}

Result<Json> db_delete_promo(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // Deleting the same id again fails with kPromoGone rather than succeeding silently.
    ORVEN_CHECK(remove_promo(db, actor_id, id));
    return Json();
  });
}

// Entries wrapped in reading are those whose handlers change no data; a command that writes must
// stay outside it.
constexpr CommandRow kPromoCommands[] = {
    {"db_save_promo", db_save_promo, Access::Admin},
    reading({"db_generate_kode_promo", db_generate_kode_promo, Access::Admin}),
    reading({"db_search_produk_promo", db_search_produk_promo, Access::Admin}),
    reading({"db_get_promos", db_get_promos, Access::Admin}),
    reading({"db_get_promo_detail", db_get_promo_detail, Access::Admin}),
    {"db_set_promo_active", db_set_promo_active, Access::Admin},
    {"db_delete_promo", db_delete_promo, Access::Admin},
};

}  // namespace

// The span points at a static array, so it stays valid for the whole run.
std::span<const CommandRow> promo_commands() { return kPromoCommands; }

}  // namespace orven::db
