// The counter's commands: decode, open the connection, call the service, answer.
// All but the promotions feed are signed-in: buying prices and members' telephones never reach a
// caller without a ticket.

#include "db/kasir.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// The inner call picks the row type's own to_json through its argument, since the overloads of
// this unnamed namespace hide the outer ones from ordinary lookup. An empty vector becomes an
// empty list, not null.
template <class Row>
Json to_json(const std::vector<Row>& rows) {
  Json list = Json::array();
  for (const Row& row : rows) list.push_back(to_json(row));
  return list;
}

// A lookup that finds nothing is a successful answer of null, so the page must test for null and
// not wait for an error.
template <class Row>
Json to_json(const std::optional<Row>& row) {
  return row ? to_json(*row) : Json(nullptr);
}

// The pattern of the handlers below: arguments are decoded into locals first, then the lambda uses
// them by reference inside run_task. That holds because run_task returns the finished Result, so
// the lambda has run while the locals still exist.
Result<Json> db_search_member(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(search_member(db, search)); });
}

// Takes one code and answers one member or null, where the search above answers a list.
Result<Json> db_get_member_by_code(const Args& args, const CommandContext& ctx) {
  std::string kode = args.text("kode");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(get_member_by_code(db, kode)); });
}

Result<Json> db_query_products(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(query_products(db, search)); });
}

// The barcode is taken as text, so leading zeros survive: "0012" is not the same code as "12". The
// service tries unit barcodes before product codes, and null means neither matched.
Result<Json> db_find_product_by_barcode(const Args& args, const CommandContext& ctx) {
  std::string barcode = args.text("barcode");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(find_product_by_barcode(db, barcode)); });
}

Result<Json> db_get_product_units(const Args& args, const CommandContext& ctx) {
  std::int64_t id_produk = args.i64("idProduk");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(get_product_units(db, id_produk)); });
}

// Answers one row per unit, so a product sold in three units can appear three times, up to the
// service's limit.
Result<Json> db_query_cek_harga(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(query_cek_harga(db, search)); });
}

// The cart passes through as text and is not parsed here. The answer is what save_pending returns,
// with no to_json in between.
Result<Json> db_save_pending(const Args& args, const CommandContext& ctx) {
  std::string cart_json = args.text("cartJson");
  std::string nama_member = args.text("namaMember");
  std::string catatan = args.text("catatan");
  double total = args.real("total");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return save_pending(db, cart_json, nama_member, catatan, total); });
}

Result<Json> db_get_pending_list(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [](Db& db) { return to_json(get_pending_list(db)); });
}

// Like the save, hands the service's own result to run_task unconverted.
Result<Json> db_load_pending(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("pendingId");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return load_pending(db, id); });
}

// There is no row to send back, so success is an empty Json.
Result<Json> db_delete_pending(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("pendingId");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    delete_pending(db, id);
    return Json();
  });
}

Result<Json> db_get_today_stats(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [](Db& db) { return to_json(get_today_stats(db)); });
}

// The limit may be left out, and kTopProductsDefault then stands in; a given value goes to the
// service unchanged.
Result<Json> db_get_top_products(const Args& args, const CommandContext& ctx) {
  std::int64_t limit = args.opt_i64("limit").value_or(kTopProductsDefault);
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(get_top_products(db, limit)); });
}

// Takes no arguments and touches nothing of the caller, which suits its public entry in the table
// below.
Result<Json> db_get_active_promos(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [](Db& db) { return to_json(get_active_promos(db)); });
}

// Both ids are needed, since price and unit name belong to the pair. The answer is null when the
// product is inactive or has no such unit.
Result<Json> db_get_product_detail_for_bonus(const Args& args, const CommandContext& ctx) {
  std::int64_t id_produk = args.i64("idProduk");
  std::int64_t id_satuan = args.i64("idSatuan");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) { return to_json(get_product_detail_for_bonus(db, id_produk, id_satuan)); });
}

Result<Json> db_get_penjualan_paginated(const Args& args, const CommandContext& ctx) {
  std::int64_t page = args.i64("page");
  std::int64_t limit = args.i64("limit");
  // The braces fill the filter by position: start date, end date, then the two optional fields,
  // which are set by name below. Reordering RiwayatFilter would silently swap the dates or break
  // this line.
  RiwayatFilter filter{args.text("dateStart"), args.text("dateEnd"), std::nullopt, std::nullopt};
  std::string sort_dir = args.text("sortDir");
  // Status and cashier stay unset when the page leaves them out, which differs from sending an
  // empty text.
  filter.status = args.opt_text("status");
  filter.id_user = args.opt_i64("idUser");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) { return to_json(get_penjualan_paginated(db, filter, sort_dir, page, limit)); });
}

// Takes the same dates and optional cashier as the paginated history, but no status.
Result<Json> db_get_penjualan_summary(const Args& args, const CommandContext& ctx) {
  std::string date_start = args.text("dateStart");
  std::string date_end = args.text("dateEnd");
  std::optional<std::int64_t> id_user = args.opt_i64("idUser");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) { return to_json(get_penjualan_summary(db, date_start, date_end, id_user)); });
}

// A sale id without lines gives an empty list here, not a failure.
Result<Json> db_get_penjualan_detail_by_id(const Args& args, const CommandContext& ctx) {
  std::string id = args.text("idPenjualan");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(get_penjualan_detail_by_id(db, id)); });
}

// The bare lines, without names or discount, and likewise an empty list for an unknown id.
Result<Json> db_get_penjualan_details(const Args& args, const CommandContext& ctx) {
  std::string id = args.text("idPenjualan");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return to_json(get_penjualan_details(db, id)); });
}

// Passes on the service's Result itself, so an unknown sale arrives as a failure with its message,
// unlike the two line reads above.
Result<Json> db_get_penjualan_detail_full(const Args& args, const CommandContext& ctx) {
  std::string id = args.text("idPenjualan");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return get_penjualan_detail_full(db, id); });
}

// Each entry ties the name a caller uses to its handler and access level. No handler above looks
// at a ticket itself, so the level is declared here, and a new command that shows buying prices or
// member data belongs under SignedIn. The pending commands stand without the reading() wrapper,
// the list and the load included.
constexpr CommandRow kKasirCommands[] = {
    reading({"db_search_member", db_search_member, Access::SignedIn}),
    reading({"db_get_member_by_code", db_get_member_by_code, Access::SignedIn}),
    reading({"db_query_products", db_query_products, Access::SignedIn}),
    reading({"db_find_product_by_barcode", db_find_product_by_barcode, Access::SignedIn}),
    reading({"db_get_product_units", db_get_product_units, Access::SignedIn}),
    reading({"db_query_cek_harga", db_query_cek_harga, Access::SignedIn}),
    {"db_save_pending", db_save_pending, Access::SignedIn},
    {"db_get_pending_list", db_get_pending_list, Access::SignedIn},
    {"db_load_pending", db_load_pending, Access::SignedIn},
    {"db_delete_pending", db_delete_pending, Access::SignedIn},
    reading({"db_get_today_stats", db_get_today_stats, Access::SignedIn}),
    reading({"db_get_top_products", db_get_top_products, Access::SignedIn}),
    // The customer display reads the promotions before anyone signs in.
    reading({"db_get_active_promos", db_get_active_promos, Access::Public}),
    reading({"db_get_product_detail_for_bonus", db_get_product_detail_for_bonus, Access::SignedIn}),
    // The history reads take no acting user: a cashier's own view is the screen's cashier filter.
    reading({"db_get_penjualan_paginated", db_get_penjualan_paginated, Access::SignedIn}),
    reading({"db_get_penjualan_summary", db_get_penjualan_summary, Access::SignedIn}),
    reading({"db_get_penjualan_detail_by_id", db_get_penjualan_detail_by_id, Access::SignedIn}),
    reading({"db_get_penjualan_details", db_get_penjualan_details, Access::SignedIn}),
    reading({"db_get_penjualan_detail_full", db_get_penjualan_detail_full, Access::SignedIn}),
};

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const CommandRow> kasir_commands() { return kKasirCommands; }

}  // namespace orven::db
