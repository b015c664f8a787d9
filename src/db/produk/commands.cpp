// The product commands: decode, open the connection, run the operation, answer.

#include "db/codec/unicode_text.h"
#include "db/master_data/paged_list.h"
#include "db/produk.h"
#include "db/store/connection.h"
#include "db/store/own_files.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// Only decodes: a zero konversi or a negative price is carried along unchanged, and the checks are
// left to the product operation. Keys read with opt_ may be absent and then leave their member
// unset.
ProdukSatuanInput read_satuan_input(const Field& field) {
  auto r = field.record("ProdukSatuanInput", 7, Repeated::Refuse);
  ProdukSatuanInput input;
  input.id = r["id"].opt_i64();
  input.id_satuan = r["id_satuan"].i64();
  input.kode_produk = r["kode_produk"].opt_text();
  input.harga_beli = r["harga_beli"].i64();
  input.harga_jual = r["harga_jual"].i64();
  input.konversi = r["konversi"].i64();
  input.diskon = r["diskon"].opt_real();
  return input;
}

// Create and update share this record, so the opening stock fields are decoded for both although
// only a create uses them. Units keep the order of the list sent.
ProdukInput read_produk_input(const Args& args) {
  auto r = args["data"].record("ProdukInput", 8, Repeated::Refuse);
  ProdukInput input;
  input.kode_produk = r["kode_produk"].text();
  input.nama_produk = r["nama_produk"].text();
  input.id_kategori = r["id_kategori"].i64();
  input.merk = r["merk"].opt_text();
  input.is_active = r["is_active"].opt_boolean();
  for (const Field& item : r["satuan"].list()) input.satuan.push_back(read_satuan_input(item));
  input.stok_awal = r["stok_awal"].opt_i64();
  input.stok_awal_id_satuan = r["stok_awal_id_satuan"].opt_i64();
  return input;
}

// The create and the edit take the write lock before their first read, so two
// saves cannot both find a barcode free, and an edit never works from unit
// rows that a concurrent edit has just removed.
Result<Json> db_create_produk(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  ProdukInput input = read_produk_input(args);
  // The opening stock is a stock movement: the posting connection.
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> {
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_TRY(std::int64_t id, create_product(db, actor_id, input));
    // create_product closes only its own savepoint, which SQLite nests inside this transaction, so
    // its rows last only once this commit runs. A refusal leaves the lambda at ORVEN_TRY, before
    // the commit.
    txn.commit();
    return Json(id);
  });
}

Result<Json> db_update_produk(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  ProdukInput input = read_produk_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    Transaction txn(db, Transaction::Mode::Immediate);
    // As in the create, a refusal returns before the commit, so the savepoint inside
    // update_product and this transaction end together without keeping a change.
    ORVEN_CHECK(update_product(db, actor_id, id, input));
    txn.commit();
    return Json();
  });
}

Result<Json> db_get_produk_detail(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("id");
  // Hands back the typed detail rather than Json; the conversion happens on the way out through
  // run_task.
  return run_task(ctx, kBareTextTask, [&](Db& db) { return load_product_detail(db, id); });
}

Result<Json> db_set_produk_active(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  bool active = args.boolean("active");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(set_product_active(db, actor_id, id, active));
    return Json();
  });
}

Result<Json> db_delete_produk(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // No transaction is opened here, unlike in the create and the update: delete_product begins
    // its own, and SQLite refuses a BEGIN inside an open transaction.
    ORVEN_CHECK(delete_product(db, get_media_dir(ctx.app), actor_id, id));
    return Json();
  });
}

Result<Json> db_generate_kode_produk(const Args& /*args*/, const CommandContext& ctx) {
  // The code is a proposal only. Another save may take it before this product is stored, so the
  // check made during the create still decides.
  return run_task(ctx, kBareTextTask, [&](Db& db) { return generate_product_code(db); });
}

Result<Json> db_check_kode_produk(const Args& args, const CommandContext& ctx) {
  std::string kode = args.text("kode");
  // Zero excludes no product, the same value generate_product_code passes; an edit sends its own
  // id so that its present code is not reported as taken.
  std::int64_t exclude_id = args.opt_i64("excludeId").value_or(0);
  // A view into kode, which the lambda below also uses by reference, so kode has to live until
  // run_task has returned.
  std::string_view trimmed = trim_white_space(kode);
  // A blank code answers null without taking a connection, the same answer as a code nobody holds.
  if (trimmed.empty()) return Json();
  // find_code_owner throws DbError instead of answering a failure, so a database error here is
  // left to run_task.
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return json_or_null(find_code_owner(db, trimmed, exclude_id)); });
}

Result<Json> db_save_produk_foto(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id_produk = args.i64("idProduk");
  std::filesystem::path source = args.file_path("sourcePath");
  // Read whole before a connection is taken; its verdict comes after the
  // access and product checks.
  Result<std::string> image = read_product_photo(OwnFiles(ctx.app), source);
  // A failed read does not return early: the whole Result is passed on, so that a user without
  // access or an unknown product is reported ahead of a bad image.
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) { return save_product_photo(db, get_media_dir(ctx.app), actor_id, id_produk, image); });
}

Result<Json> db_delete_produk_foto(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id_produk = args.i64("idProduk");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // Needs the media folder as well as the row, because the photo's file is removed along with
    // its name.
    ORVEN_CHECK(delete_product_photo(db, get_media_dir(ctx.app), actor_id, id_produk));
    return Json();
  });
}

// Converts one row for page_json. A missing brand, category or unit name is written as null, so
// its key is still there for the page to read.
Json produk_list_row_json(const ProdukListRow& r) {
  Json row{{"id_produk", r.id_produk},
           {"kode_produk", r.kode_produk},
           {"nama_produk", r.nama_produk},
           {"merk", json_or_null(r.merk)},
           {"stok_dasar", r.stok_dasar},
           {"id_kategori", json_or_null(r.id_kategori)},
           {"nama_kategori", json_or_null(r.nama_kategori)}};
  // Goes through the serialiser shared with the cashier's product row, so a change to how this key
  // is written reaches both.
  serialize_id_satuan_field(row, r.id_satuan);
  row["nama_satuan"] = json_or_null(r.nama_satuan);
  row["harga_jual"] = r.harga_jual;
  row["harga_beli"] = r.harga_beli;
  // Written as a number, since the row holds is_active as an integer and not as a bool.
  row["is_active"] = r.is_active;
  return row;
}

Result<Json> db_get_products_paginated(const Args& args, const CommandContext& ctx) {
  ProdukListRequest request;
  // The page and limit go on without a range check, and so do the sort texts; what they mean is
  // settled in get_products_paginated.
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  request.search = args.text("search");
  request.kategori = args.i64("kategori");
  request.sort_field = args.text("sortField");
  request.sort_dir = args.text("sortDir");
  request.status = args.opt_text("status");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // The list function answers a plain page rather than a Result, so it has no failure value to
    // check here; page_json applies the row converter to it.
    return page_json(get_products_paginated(db, request), produk_list_row_json);
  });
}

// The detail and the code helpers check no user themselves, but only the
// Admin's product screens call them: the bridge keeps them for an Admin.
constexpr CommandRow kProdukCommands[] = {
    // The product list checks no user itself; only the Admin's product screen calls it.
    reading({"db_get_products_paginated", db_get_products_paginated, Access::Admin}),
    {"db_create_produk", db_create_produk},
    {"db_update_produk", db_update_produk},
    reading({"db_get_produk_detail", db_get_produk_detail, Access::Admin}),
    {"db_set_produk_active", db_set_produk_active},
    {"db_delete_produk", db_delete_produk},
    reading({"db_generate_kode_produk", db_generate_kode_produk, Access::Admin}),
    reading({"db_check_kode_produk", db_check_kode_produk, Access::Admin}),
    {"db_save_produk_foto", db_save_produk_foto},
    {"db_delete_produk_foto", db_delete_produk_foto},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const CommandRow> produk_commands() { return kProdukCommands; }

}  // namespace orven::db
