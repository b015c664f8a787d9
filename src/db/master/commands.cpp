// The master-data commands: decode, open the connection, run the operation, answer.

#include "db/master.h"
#include "db/master_write.h"
#include "db/produk.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// ---- JSON of the records, fields in declaration order ----

Json to_json(const KategoriRow& r) {
  // Both optional columns go through json_or_null, so their keys stay in the object even without a
  // value. A stored NULL position has already become 0 in the row, so the page cannot tell it from
  // a real 0.
  return Json{{"id_kategori", r.id_kategori},
              {"nama_kategori", r.nama_kategori},
              {"slug", json_or_null(r.slug)},
              {"urutan", r.urutan},
              {"created_at", json_or_null(r.created_at)}};
}

Json to_json(const SatuanRow& r) {
  return Json{{"id_satuan", r.id_satuan},
              {"nama_satuan", r.nama_satuan},
              {"urutan", r.urutan},
              {"created_at", json_or_null(r.created_at)}};
}

Json to_json(const SupplierRow& r) {
  return Json{{"id_supplier", r.id_supplier},
              {"nama", json_or_null(r.nama)},
              {"alamat", json_or_null(r.alamat)},
              {"telepon", json_or_null(r.telepon)},
              {"created_at", json_or_null(r.created_at)}};
}

Json to_json(const MemberRow& r) {
  return Json{{"id_member", r.id_member},           {"kode_member", json_or_null(r.kode_member)},
              {"nama", json_or_null(r.nama)},       {"alamat", json_or_null(r.alamat)},
              {"telepon", json_or_null(r.telepon)}, {"created_at", json_or_null(r.created_at)}};
}

// Built in two stages, unlike the other records, because the unit id is written by a helper that
// takes the whole object. The remaining fields are then assigned one at a time.
Json to_json(const ProdukListRow& r) {
  Json row{{"id_produk", r.id_produk},
           {"kode_produk", r.kode_produk},
           {"nama_produk", r.nama_produk},
           {"merk", json_or_null(r.merk)},
           {"stok_dasar", r.stok_dasar},
           {"id_kategori", json_or_null(r.id_kategori)},
           {"nama_kategori", json_or_null(r.nama_kategori)}};
  // Stands between nama_kategori and nama_satuan because ProdukListRow declares id_satuan there;
  // moving the call would break the declaration order the records keep.
  serialize_id_satuan_field(row, r.id_satuan);
  row["nama_satuan"] = json_or_null(r.nama_satuan);
  row["harga_jual"] = r.harga_jual;
  row["harga_beli"] = r.harga_beli;
  row["is_active"] = r.is_active;
  return row;
}

// The record overloads must stay above this template. They live in the unnamed namespace, which
// argument-dependent lookup on a Row from orven::db does not search, so only overloads already
// declared here are found for to_json(r). A new row type needs its overload placed above as well.
template <class Row>
Json to_json(const std::vector<Row>& rows) {
  // Starting from an explicit array makes an empty list answer [] instead of null, so the page can
  // loop over the result without a special case.
  Json out = Json::array();
  for (const Row& r : rows) out.push_back(to_json(r));
  return out;
}

// Relies on the vector template above, and through it on the overload of the record type. With 120
// suppliers, 37 of them matching the search and a limit of 10, the first page answers 10 rows in
// data, total 120 and filtered 37.
template <class Row>
Json to_json(const Page<Row>& page) {
  return Json{{"data", to_json(page.data)}, {"total", page.total}, {"filtered", page.filtered}};
}

// ---- Argument records ----

KategoriInput read_kategori_input(const Args& args) {
  // The number passed with the record name equals the count of fields read below: 2 here and for
  // units, 3 for suppliers, 4 for members. Keep the two in step when a field is added or removed.
  auto r = args["data"].record("KategoriInput", 2);
  KategoriInput input;
  input.nama_kategori = r["nama_kategori"].text();
  // Stays optional so that the write operation can tell an omitted position from a given 0, which
  // is itself a position within the accepted 0 to 9999.
  input.urutan = r["urutan"].opt_i64();
  return input;
}

SatuanInput read_satuan_input(const Args& args) {
  auto r = args["data"].record("SatuanInput", 2);
  SatuanInput input;
  input.nama_satuan = r["nama_satuan"].text();
  input.urutan = r["urutan"].opt_i64();
  return input;
}

// Only the name is read as a required text; address and telephone may be missing and then arrive
// as empty optionals. The values are passed on as typed, with no checking or normalizing at this
// point.
SupplierInput read_supplier_input(const Args& args) {
  auto r = args["data"].record("SupplierInput", 3);
  SupplierInput input;
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

// Unlike the name, the member code is optional here, so a member can be submitted without one and
// the write operation receives an empty optional.
MemberInput read_member_input(const Args& args) {
  auto r = args["data"].record("MemberInput", 4);
  MemberInput input;
  input.kode_member = r["kode_member"].opt_text();
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

// Shared by the supplier and member lists, which take the same five arguments. The sort keys are
// camelCase in the arguments but snake_case in the struct, and an unknown sort field is passed
// through because each list has its own fallback.
PageRequest read_page_request(const Args& args) {
  PageRequest request;
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  request.search = args.text("search");
  request.sort_field = args.text("sortField");
  request.sort_dir = args.text("sortDir");
  return request;
}

Result<Json> db_create_kategori(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  KategoriInput input = read_kategori_input(args);
  // The arguments are decoded before the task starts, and the lambda captures them by reference.
  // This holds only while run_task is done with the lambda before it returns; the other commands
  // here depend on the same rule.
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // The lambda names its return type because a failure of create_kategori and the plain Json of
    // the new id must both leave as Result<Json>; deduction from the last return alone would give
    // Json.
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
    // Reached only when the update succeeded. A default Json is null, so updates and deletes
    // answer null on success, while creates answer the new id.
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
    // KategoriPick has no to_json overload, so its two fields are written out here. The vector
    // returned by the call lives until the loop ends, which keeps the reference k valid.
    for (const KategoriPick& k : get_kategori_list(db)) {
      out.push_back(Json{{"id_kategori", k.id_kategori}, {"nama_kategori", k.nama_kategori}});
    }
    return out;
  });
}

Result<Json> db_get_kategori_all(const Args& args, const CommandContext& ctx) {
  // Kept in a local string because get_kategori_all takes a string_view, which needs the text to
  // stay alive during the query. Trimming is left to that function, so a blank search still lists
  // everything.
  std::string search = args.text("search");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> { return to_json(get_kategori_all(db, search)); });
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
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> { return to_json(get_satuan_all(db, search)); });
}

// Keeps nothing for a later db_create_member, which reads kode_member from its own arguments; the
// page has to send the code back for it to be used.
Result<Json> db_generate_kode_member(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> { return Json(generate_member_code(db)); });
}

Result<Json> db_get_supplier_paginated(const Args& args, const CommandContext& ctx) {
  // For suppliers only "created_at" and "telepon" change the sort column. A request with sortField
  // "alamat" is therefore sorted by name and not refused.
  PageRequest request = read_page_request(args);
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return to_json(get_supplier_paginated(db, request)); });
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
  // The same reader serves create and update, so an update carries the full record and not a
  // patch: an omitted telepon reaches update_supplier as an empty optional.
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

Result<Json> db_get_member_paginated(const Args& args, const CommandContext& ctx) {
  // The same request shape as for suppliers, but here "kode_member" is a sort column too, whereas
  // the supplier list would fall back to the name for it.
  PageRequest request = read_page_request(args);
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return to_json(get_member_paginated(db, request)); });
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

// Fills its own request instead of using read_page_request, because the product list adds the
// category and the status to the five common arguments.
Result<Json> db_get_products_paginated(const Args& args, const CommandContext& ctx) {
  ProdukListRequest request;
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  request.search = args.text("search");
  // Read as a plain number, so a page that wants every category sends 0 or a negative value
  // instead of leaving the argument out.
  request.kategori = args.i64("kategori");
  request.sort_field = args.text("sortField");
  request.sort_dir = args.text("sortDir");
  // Absence has a meaning of its own and must survive decoding: no status lists the active
  // products, "discontinue" the discontinued ones, and any other text, such as "semua", both
  // groups.
  request.status = args.opt_text("status");
  // In this answer total follows the status: with 200 active and 15 discontinued products, a
  // request without status gives total 200, and filtered then narrows that by search and category.
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return to_json(get_products_paginated(db, request)); });
}

// The writes check the Admin themselves; the supplier and member lists (with
// addresses and telephone numbers) and the code suggestion serve only the
// Admin's screens, so the bridge keeps them for an Admin too.
constexpr CommandRow kMasterCommands[] = {
    {"db_create_kategori", db_create_kategori},
    {"db_update_kategori", db_update_kategori},
    {"db_delete_kategori", db_delete_kategori},
    {"db_get_kategori_list", db_get_kategori_list},
    {"db_get_kategori_all", db_get_kategori_all},
    {"db_create_satuan", db_create_satuan},
    {"db_update_satuan", db_update_satuan},
    {"db_delete_satuan", db_delete_satuan},
    {"db_get_satuan_all", db_get_satuan_all},
    {"db_generate_kode_member", db_generate_kode_member, Access::Admin},
    {"db_get_supplier_paginated", db_get_supplier_paginated, Access::Admin},
    {"db_create_supplier", db_create_supplier},
    {"db_update_supplier", db_update_supplier},
    {"db_delete_supplier", db_delete_supplier},
    {"db_get_member_paginated", db_get_member_paginated, Access::Admin},
    {"db_create_member", db_create_member},
    {"db_update_member", db_update_member},
    {"db_delete_member", db_delete_member},
    // The product list checks no user itself; only the Admin's product screen calls it.
    {"db_get_products_paginated", db_get_products_paginated, Access::Admin},
};

}  // namespace

// The span views the constant table, which has static storage, so callers may keep it for the
// whole run. The handlers sit in the unnamed namespace, so a new command can be reached from
// outside only once it has a row there.
std::span<const CommandRow> master_commands() { return kMasterCommands; }

}  // namespace orven::db
