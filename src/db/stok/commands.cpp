/*
 * Puts the stock operations behind named commands. Handlers that take arguments read them into
 * plain values first, then pass run_task a lambda that calls the database function and answers its
 * result or refusal. The command table ties these handlers to their names and marks how they are
 * used, and stok_commands hands that table out. The consistency check is also carried out here:
 * one query keeps the products whose totals disagree, and the gap is then worked out in code.
 */
#include "db/stok.h"

#include <fmt/format.h>

#include "db/derived/stock_movement_totals.h"
#include "db/store/connection.h"
#include "db/store/money.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// Products are read in storage order and only the ones that disagree are
// sorted (by name, ties by id): walking the name index instead fetches every
// product row from a random place, though the answer is nearly always empty.
// Each product's movements come from their kept totals, one seek by id.
const std::string kStokConsistency = fmt::format(
    "SELECT id_produk, kode_produk, nama_produk, stok_dasar, masuk, keluar FROM ("
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, {} AS masuk, {} AS keluar "
    "FROM data_produk p NOT INDEXED LEFT JOIN mutasi_stok_produk t ON t.id_produk = p.id_produk) "
    "WHERE stok_dasar != masuk - keluar ORDER BY +nama_produk ASC, id_produk ASC",
    stock_in_total_sql(), stock_out_total_sql());

// stok - (masuk - keluar), saturated at the 64-bit range.
std::int64_t difference(std::int64_t stok, std::int64_t masuk, std::int64_t keluar) {
  // Widening the first operand keeps the steps in between from overflowing. Stock 10 with 30 in
  // and 25 out gives 10 - 30 + 25 = 5, so 5 more are stored than the movements explain.
  return saturate(WideInt{stok} - masuk + keluar);
}

// Read-only and checks no user: only the Admin's settings screen calls it.
Result<Json> db_cek_konsistensi_stok(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    Json rows = Json::array();
    for (const KonsistensiStokRow& row : check_stock_consistency(db)) rows.push_back(to_json(row));
    return rows;
  });
}

Result<Json> db_get_stok_list(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  StokListRequest request;
  request.search = args.text("search");
  // Without idKategori the list is not narrowed by category. The limit is passed on as sent,
  // because get_stock_list clamps it.
  request.id_kategori = args.opt_i64("idKategori");
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return get_stock_list(db, actor_id, request); });
}

Result<Json> db_get_stok_menipis(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t limit = args.i64("limit");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return get_low_stock(db, actor_id, limit); });
}

Result<Json> db_set_stok_minimum(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t nilai = args.i64("nilai");
  // The written return type lets ORVEN_CHECK hand back a refusal from the same lambda that
  // otherwise answers an empty Json, there being no data to return.
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(set_stock_minimum(db, actor_id, nilai));
    return Json();
  });
}

Result<Json> db_stok_opname(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::vector<OpnameItem> items;
  // Items keep the order they were sent in. A product listed twice or a list longer than
  // kOpnameMaxItems is not stopped here; post_stock_count receives it as it is.
  for (const Field& field : args["items"].list()) {
    // The 2 equals the number of fields read from the record, just as the 5 in read_adjust_input
    // does.
    auto r = field.record("OpnameItem", 2, Repeated::Refuse);
    OpnameItem item;
    item.id_produk = r["id_produk"].i64();
    item.stok_fisik = r["stok_fisik"].i64();
    items.push_back(item);
  }
  auto catatan = args.opt_text("catatan");
  // The two commands that post stock movements, this one and db_adjust_stok, run as
  // kBareTextPostingTask; the others use kBareTextTask.
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return post_stock_count(db, actor_id, items, catatan); });
}

Result<Json> db_kartu_stok(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id_produk = args.i64("idProduk");
  std::string date_start = args.text("dateStart");
  std::string date_end = args.text("dateEnd");
  // The lambda borrows the handler's locals by reference, so it has to run before the handler
  // returns. It answers a KartuStok, and the step to Json happens inside run_task.
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) { return load_stock_card(db, actor_id, id_produk, date_start, date_end); });
}

AdjustStokInput read_adjust_input(const Args& args) {
  auto r = args["data"].record("AdjustStokInput", 5, Repeated::Refuse);
  AdjustStokInput input;
  input.id_produk = r["id_produk"].i64();
  // The mode is passed on as typed; adjust_product_stock trims and lowercases it before comparing,
  // so " Tambah " is accepted.
  input.mode = r["mode"].text();
  input.id_satuan = r["id_satuan"].i64();
  input.qty = r["qty"].i64();
  input.alasan = r["alasan"].text();
  return input;
}

Result<Json> db_adjust_stok(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  AdjustStokInput input = read_adjust_input(args);
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return adjust_product_stock(db, actor_id, input); });
}

// The stock commands check the Admin level themselves; the consistency check
// reads no acting user, so the bridge keeps it for Admins.
constexpr CommandRow kStokCommands[] = {
    reading({"db_cek_konsistensi_stok", db_cek_konsistensi_stok, Access::Admin}),
    reading({"db_get_stok_list", db_get_stok_list}),
    reading({"db_get_stok_menipis", db_get_stok_menipis}),
    {"db_set_stok_minimum", db_set_stok_minimum},
    recording({"db_stok_opname", db_stok_opname}),
    reading({"db_kartu_stok", db_kartu_stok}),
    recording({"db_adjust_stok", db_adjust_stok}),
};

}  // namespace

Json to_json(const KonsistensiStokRow& row) {
  return Json{{"id_produk", row.id_produk},   {"kode_produk", row.kode_produk}, {"nama_produk", row.nama_produk},
              {"stok_dasar", row.stok_dasar}, {"total_masuk", row.total_masuk}, {"total_keluar", row.total_keluar},
              {"selisih", row.selisih}};
}

std::vector<KonsistensiStokRow> check_stock_consistency(Db& db) {
  std::vector<KonsistensiStokRow> rows;
  auto q = db.query(kStokConsistency);
  while (q.step()) {
    // Filled by position: the column order of kStokConsistency and the field order of
    // KonsistensiStokRow must change together. The last 0 holds the place of selisih until the
    // next line.
    KonsistensiStokRow row{q.int64(0), q.text(1), q.text(2), q.int64(3), q.int64(4), q.int64(5), 0};
    row.selisih = difference(row.stok_dasar, row.total_masuk, row.total_keluar);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The span points into a constant array that lives as long as the program, so callers may keep it.
std::span<const CommandRow> stok_commands() { return kStokCommands; }

}  // namespace orven::db
