// The purchase commands: decode, open the connection, run the operation, answer.

#include "db/pembelian.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// Turns the page's arguments into plain request records first, then hands run_task a lambda that
// calls one purchase operation on the connection it is given. Reads go through purchase_json,
// which makes a value JSON or passes the failure on, while posting and edit return the operation's
// result directly. Those two share read_request and the posting task settings; the price update
// writes too, but uses the settings of the reads. The table at the end ties each command name to
// its function and access level.
PembelianDetailItem read_item(const Field& field) {
  // The 10 equals the number of keys read below, just as the price update gives 2 for its two; a
  // new key changes both places.
  auto r = field.record("PembelianDetailItem", 10, Repeated::Refuse);
  PembelianDetailItem item;
  item.id_produk = r["id_produk"].i64();
  item.nama_produk = r["nama_produk"].text();
  item.id_satuan = r["id_satuan"].i64();
  item.nama_satuan = r["nama_satuan"].text();
  item.konversi = r["konversi"].real();
  // The quantity is decoded as 32 bits, the width of the record's field, while ids and amounts
  // take 64.
  item.qty = r["qty"].integer<std::int32_t>();
  item.harga_beli = r["harga_beli"].i64();
  item.harga_jual = r["harga_jual"].i64();
  item.subtotal = r["subtotal"].i64();
  item.id_produk_satuan = r["id_produk_satuan"].opt_i64();
  return item;
}

// The arguments posting and edit share, in their decoding order; the acting user sits among them.
PurchaseRequest read_request(const Args& args, std::optional<std::int64_t>& actor) {
  PurchaseRequest request;
  request.id_supplier = args.i64("idSupplier");
  request.no_faktur = args.text("noFaktur");
  request.diskon = args.i64("diskon");
  request.bayar = args.i64("bayar");
  // The list is taken at whatever length it has, empty included; judging the line count is left to
  // check_purchase_header.
  for (const Field& f : args["items"].list()) request.items.push_back(read_item(f));
  // The actor leaves through the reference because PurchaseRequest has no field for it.
  actor = args.opt_i64("actorId");
  request.jatuh_tempo = args.opt_text("jatuhTempo");
  return request;
}

Result<Json> db_insert_pembelian(const Args& args, const CommandContext& ctx) {
  std::optional<std::int64_t> actor;
  PurchaseRequest request = read_request(args, actor);
  // The new purchase's id goes to run_task as a plain integer result, without purchase_json.
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return create_purchase(db, request, actor); });
}

Result<Json> db_update_pembelian(const Args& args, const CommandContext& ctx) {
  // The purchase id is decoded ahead of the shared arguments, since read_request knows nothing of
  // it.
  std::int64_t id_pembelian = args.i64("idPembelian");
  std::optional<std::int64_t> actor;
  PurchaseRequest request = read_request(args, actor);
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return update_purchase(db, id_pembelian, actor, request); });
}

Result<Json> db_update_harga_satuan(const Args& args, const CommandContext& ctx) {
  std::vector<UpdateHargaItem> items;
  for (const Field& f : args["items"].list()) {
    // Each price item is decoded completely before the task starts, so update_sell_prices gets the
    // whole list and can apply it in one transaction.
    auto r = f.record("UpdateHargaItem", 2, Repeated::Refuse);
    UpdateHargaItem item;
    item.id_produk_satuan = r["id_produk_satuan"].i64();
    item.harga_jual = r["harga_jual"].i64();
    items.push_back(item);
  }
  std::optional<std::int64_t> actor = args.opt_i64("actorId");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // A failure leaves the lambda here with its message; only a successful update reaches the
    // empty answer below.
    ORVEN_TRY(std::int64_t changed, update_sell_prices(db, items, actor));
    (void)changed;  // the page is not told how many changed
    return Json();
  });
}

// Each element is converted by the to_json overload of its own row type, so a new kind of list
// needs only an overload for its row.
template <class Row>
Json to_json(const std::vector<Row>& rows) {
  // Starting from an explicit array makes a search without matches answer an empty list instead of
  // null.
  Json list = Json::array();
  for (const Row& r : rows) list.push_back(to_json(r));
  return list;
}
// Must stay above purchase_json: a std::string argument does not make the compiler look into this
// namespace when that template is instantiated, so a later declaration would not be found. The
// generated invoice number takes this way.
Json to_json(const std::string& text) { return Json(text); }

// A read's value as JSON, or its message.
template <class T>
Result<Json> purchase_json(Result<T> read) {
  // The failure is returned before the value is touched, as dereferencing the result is valid only
  // on success.
  if (!read) return read.failure();
  return to_json(*read);
}

Result<Json> db_get_pembelian_detail(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("idPembelian");
  // An unknown id is a failure here, because the header itself must exist.
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(get_purchase_detail(db, id)); });
}

Result<Json> db_get_pembelian_detail_by_id(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("idPembelian");
  // Unlike the full detail, an unknown id gives an empty list here, so the page cannot tell it
  // from a purchase without lines.
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(get_purchase_lines(db, id)); });
}

Result<Json> db_generate_no_faktur(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(next_purchase_number(db)); });
}

Result<Json> db_search_supplier(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(search_suppliers(db, search)); });
}

Result<Json> db_search_produk_pembelian(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  // The text is passed on as typed; whether it is matched against codes or names is decided in
  // search_purchase_products.
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(search_purchase_products(db, search)); });
}

Result<Json> db_get_product_units_for_purchase(const Args& args, const CommandContext& ctx) {
  std::int64_t id_produk = args.i64("idProduk");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(get_purchase_units(db, id_produk)); });
}

Result<Json> db_get_product_stok(const Args& args, const CommandContext& ctx) {
  std::int64_t id_produk = args.i64("idProduk");
  // An unknown product comes back as a message, not as a stock of 0.
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(get_product_stock(db, id_produk)); });
}

Result<Json> db_get_pembelian_paginated(const Args& args, const CommandContext& ctx) {
  PembelianListRequest request;
  request.page = args.i64("page");
  // The limit goes on as the page sent it, with no clamping on the way.
  request.limit = args.i64("limit");
  request.date_start = args.text("dateStart");
  request.date_end = args.text("dateEnd");
  request.sort_dir = args.text("sortDir");
  request.search = args.text("search");
  // The status is the one filter that may be absent, which stays distinct from an empty text.
  request.status = args.opt_text("status");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return purchase_json(get_purchase_page(db, request)); });
}

Result<Json> db_get_pembelian_summary(const Args& args, const CommandContext& ctx) {
  std::string date_start = args.text("dateStart");
  std::string date_end = args.text("dateEnd");
  // Both dates travel as text, and nothing here checks their form or order.
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) { return purchase_json(get_purchase_summary(db, date_start, date_end)); });
}

// Only the Admin's screens call these, the label screen included; the
// commands with an Admin check of their own keep it and its texts.
constexpr CommandRow kPembelianCommands[] = {
    recording({"db_insert_pembelian", db_insert_pembelian, Access::Admin}),
    {"db_update_harga_satuan", db_update_harga_satuan, Access::Admin},
    recording({"db_update_pembelian", db_update_pembelian, Access::Admin}),
    reading({"db_get_pembelian_detail", db_get_pembelian_detail, Access::Admin}),
    reading({"db_get_pembelian_detail_by_id", db_get_pembelian_detail_by_id, Access::Admin}),
    reading({"db_generate_no_faktur", db_generate_no_faktur, Access::Admin}),
    reading({"db_search_supplier", db_search_supplier, Access::Admin}),
    reading({"db_search_produk_pembelian", db_search_produk_pembelian, Access::Admin}),
    reading({"db_get_product_units_for_purchase", db_get_product_units_for_purchase, Access::Admin}),
    reading({"db_get_product_stok", db_get_product_stok, Access::Admin}),
    reading({"db_get_pembelian_paginated", db_get_pembelian_paginated, Access::Admin}),
    reading({"db_get_pembelian_summary", db_get_pembelian_summary, Access::Admin}),
};

}  // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run
// and the caller owns nothing.
std::span<const CommandRow> pembelian_commands() { return kPembelianCommands; }

}  // namespace orven::db
