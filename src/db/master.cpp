/*
 * Answers the page's commands on categories, units, suppliers, members and the product list. A
 * command reads its arguments, opens a connection, calls one operation and turns the result into
 * Json; creates, updates and deletes are handed to other functions, while the list reads are
 * written here. Suppliers and members share read_page, driven by a PagedTable of fixed SQL. The
 * product list builds its own statement from fixed fragments whose numbered parameters must be
 * bound in the order search, category, grams, limit, offset. Text from the page reaches SQL as
 * bound values, never as statement text.
 */
#include "db/master.h"

#include <fmt/format.h>

#include <limits>

#include "base/log.h"
#include "db/codec/unicode_text.h"
#include "db/derived/product_list.h"
#include "db/derived/product_search.h"
#include "db/master_write.h"
#include "db/produk.h"
#include "db/store/connection.h"

namespace orven::db {
namespace {

constexpr std::string_view kMasterLog = "pos_desktop_lib::db::master";

// The short list for picking goes by name alone, while the full lists below follow the position
// first and use the name for ties.
constexpr std::string_view kSelectKategoriList =
    "SELECT id_kategori, nama_kategori FROM kategori ORDER BY nama_kategori ASC";
// The reader takes columns by position, so this list and the search variant below must keep the
// same columns in the same order.
constexpr std::string_view kSelectKategoriAll =
    "SELECT id_kategori, nama_kategori, slug, urutan, created_at FROM kategori "
    "ORDER BY urutan ASC, nama_kategori ASC";
constexpr std::string_view kSelectKategoriSearch =
    "SELECT id_kategori, nama_kategori, slug, urutan, created_at FROM kategori WHERE nama_kategori LIKE ?1 "
    "ORDER BY urutan ASC, nama_kategori ASC";
constexpr std::string_view kSelectSatuanAll =
    "SELECT id_satuan, nama_satuan, urutan, created_at FROM data_satuan ORDER BY urutan ASC, nama_satuan ASC";
constexpr std::string_view kSelectSatuanSearch =
    "SELECT id_satuan, nama_satuan, urutan, created_at FROM data_satuan WHERE nama_satuan LIKE ?1 "
    "ORDER BY urutan ASC, nama_satuan ASC";

// A column the page may sort a list by, under the name the page sends.
struct SortColumn {
  // Compared with what the page sends; only the column beside it is written into the SQL.
  std::string_view field;
  std::string_view column;
};

// The fixed pieces of one paged list; only these ever reach the SQL text.
struct PagedTable {
  std::string_view select;  // the columns and FROM
  std::string_view count_all;
  std::string_view count_filtered;  // with ?1 the search pattern
  std::string_view filter;          // the WHERE clause of the page query, ?1 the pattern
  // A view that owns nothing: the array it points to must live as long as the table, as the
  // constants below do.
  std::span<const SortColumn> sort_columns;
  // Used when the requested field is not among sort_columns.
  std::string_view default_column;
};

// The name is not listed because it is the default column, so asking for "nama" arrives there as
// well.
constexpr SortColumn kSupplierSort[] = {{"created_at", "created_at"}, {"telepon", "telepon"}};
// The search condition stands twice, in the filtered count and in the page query. Change both
// together, or the number of pages no longer fits the rows shown.
constexpr PagedTable kSupplierTable = {
    "SELECT id_supplier, nama, alamat, telepon, created_at FROM supplier",
    "SELECT COUNT(*) FROM supplier",
    "SELECT COUNT(*) FROM supplier WHERE nama LIKE ?1 OR telepon LIKE ?1 OR alamat LIKE ?1",
    " WHERE nama LIKE ?1 OR telepon LIKE ?1 OR alamat LIKE ?1",
    kSupplierSort,
    "nama",
};

constexpr SortColumn kMemberSort[] = {
    {"telepon", "telepon"}, {"created_at", "created_at"}, {"kode_member", "kode_member"}};
// A member is searched by name, code and telephone; unlike a supplier's, the address is shown but
// not searched.
constexpr PagedTable kMemberTable = {
    "SELECT id_member, kode_member, nama, alamat, telepon, created_at FROM member",
    "SELECT COUNT(*) FROM member",
    "SELECT COUNT(*) FROM member WHERE nama LIKE ?1 OR kode_member LIKE ?1 OR telepon LIKE ?1",
    " WHERE nama LIKE ?1 OR kode_member LIKE ?1 OR telepon LIKE ?1",
    kMemberSort,
    "nama",
};

// ---- The product list: fixed fragments only ----

constexpr std::string_view kProductStatusAktif = "AND p.is_active = 1";
// Status and filter fragments begin with AND because the statements they are joined to end in
// WHERE 1=1; an empty fragment then leaves a valid statement.
constexpr std::string_view kProductStatusDiscontinue = "AND p.is_active = 0";
// A unit barcode matches through one pass over the unit rows, as the cashier's
// search does, rather than one probe per product.
constexpr std::string_view kProductSearch =
    "AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR p.id_produk IN (SELECT sx.id_produk FROM "
    "data_produk_satuan sx WHERE sx.kode_produk LIKE ?1))";
// The active products are searched among the counter's kept candidates of
// the grams of the text (every match holds each of its grams), each checked
// with the same LIKE, through its own units rather than a pass over all.
constexpr std::string_view kProductSearchAmongCandidates =
    "AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR EXISTS (SELECT 1 FROM data_produk_satuan sx WHERE "
    "sx.id_produk = p.id_produk AND sx.kode_produk LIKE ?1))";
// Two spellings of one condition, differing only in the parameter number: the gram text is ?2
// after the search pattern, or ?3 when a category stands between them.
constexpr std::string_view kProductSearchCandidates[] = {
    "AND p.id_produk IN (SELECT g.id_produk FROM cari_produk_teks t CROSS JOIN cari_produk g ON g.kunci = t.rowid "
    "WHERE cari_produk_teks MATCH ?2)",
    "AND p.id_produk IN (SELECT g.id_produk FROM cari_produk_teks t CROSS JOIN cari_produk g ON g.kunci = t.rowid "
    "WHERE cari_produk_teks MATCH ?3)"};
// No product holds one of the grams of the text.
constexpr std::string_view kProductSearchNoCandidate = "AND 0";
// The category is ?1 on its own and ?2 when the search pattern comes first.
constexpr std::string_view kProductKategori[] = {"AND p.id_kategori = ?1", "AND p.id_kategori = ?2"};
constexpr std::string_view kProductCountAll = "SELECT COUNT(*) FROM data_produk p WHERE 1=1 ";
// The category join can add no row (its key is unique) and no filter reads
// it, so the products are counted without it and without DISTINCT.
constexpr std::string_view kProductCountFiltered = "SELECT COUNT(*) FROM data_produk p WHERE 1=1";
// Joins each product to its unit of the smallest conversion for the prices. The LEFT JOINs keep
// products without a category or unit, whose prices then read 0. Two units sharing the smallest
// conversion give two rows for one product, which matters to the paging in get_products_paginated.
constexpr std::string_view kProductRows =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.merk, p.stok_dasar, p.id_kategori, k.nama_kategori,\n"
    "ps.id_satuan, s.nama_satuan, COALESCE(ps.harga_jual, 0) AS harga_jual, COALESCE(ps.harga_beli, 0) AS "
    "harga_beli, p.is_active\n"
    "FROM data_produk p\n"
    "LEFT JOIN kategori k ON k.id_kategori = p.id_kategori\n"
    "LEFT JOIN (SELECT id_produk, id_satuan, harga_jual, harga_beli FROM data_produk_satuan\n"
    "  WHERE konversi = (SELECT MIN(konversi) FROM data_produk_satuan dps2\n"
    "                    WHERE dps2.id_produk = data_produk_satuan.id_produk)) ps ON ps.id_produk = p.id_produk\n"
    "LEFT JOIN data_satuan s ON s.id_satuan = ps.id_satuan\n"
    "WHERE 1=1";
// The ids of one page, found before any unit row is joined: a far page then
// skips product ids only, not fully joined rows.
constexpr std::string_view kProductPageIds = "SELECT p.id_produk FROM data_produk p\nWHERE 1=1";
// A sort key as the joined rows name it and as the page-ids query computes it.
struct ProductSortColumn {
  std::string_view field;
  // May be a column or an alias of kProductRows, so it has a meaning only in the query over the
  // joined rows.
  std::string_view row_key;
  std::string_view page_key;  // empty: the page ids come from the kept price keys
};

// The category name of p, null without one, as the category join gives it;
// a join here would make every skipped id read its product row.
constexpr std::string_view kProductKategoriKey =
    "(SELECT k.nama_kategori FROM kategori k WHERE k.id_kategori = p.id_kategori)";
// The price sort walks the kept price keys (idx_urut_harga_produk*) in the
// sort order; the products are joined only for a search or a category.
constexpr std::string_view kProductPricePageIds = "SELECT h.id_produk FROM urut_harga_produk h\nWHERE 1=1";
// Needed as soon as a filter names p, which the price keys alone do not offer.
constexpr std::string_view kProductPricePageIdsJoined =
    "SELECT h.id_produk FROM urut_harga_produk h JOIN data_produk p ON p.id_produk = h.id_produk\nWHERE 1=1";
constexpr std::string_view kProductPriceStatusAktif = "AND h.is_active = 1";
constexpr std::string_view kProductPriceStatusDiscontinue = "AND h.is_active = 0";

// The first entry is also the fallback for an unknown field. harga_jual has no page key because
// its order comes from the kept price keys.
constexpr ProductSortColumn kProductSort[] = {{"nama_produk", "p.nama_produk", "p.nama_produk"},
                                              {"kode_produk", "p.kode_produk", "p.kode_produk"},
                                              {"nama_kategori", "k.nama_kategori", kProductKategoriKey},
                                              {"harga_jual", "harga_jual", {}},
                                              {"stok_dasar", "p.stok_dasar", "p.stok_dasar"}};

// The status filter, spelled for the products (p) or the kept price keys (h).
std::string_view product_status_fragment(const std::optional<std::string>& status, bool price_keys = false) {
  // No status means the active products. A value other than the two known ones gives an empty
  // fragment, so active and discontinued products are listed together.
  std::string_view value = status ? std::string_view(*status) : "aktif";
  if (value == "aktif") return price_keys ? kProductPriceStatusAktif : kProductStatusAktif;
  if (value == "discontinue") return price_keys ? kProductPriceStatusDiscontinue : kProductStatusDiscontinue;
  return {};
}

const ProductSortColumn& product_sort_column(std::string_view field) {
  for (const ProductSortColumn& c : kProductSort) {
    if (c.field == field) return c;
  }
  // An unknown field sorts by name instead of failing.
  return kProductSort[0];
}

// "%" + search + "%": "%" and "_" typed by the user stay wildcards.
std::string like_pattern(std::string_view trimmed) { return fmt::format("%{}%", trimmed); }

// Rows written by other software may lack a position; they sort as position 0.
std::int64_t urutan_or_zero(const Query& q, int col) { return q.is_null(col) ? 0 : q.int64(col); }

// A null pattern means the statement has no parameter, so nothing may be bound.
std::int64_t count(Db& db, std::string_view sql, const std::string* pattern) {
  auto q = db.query(sql);
  if (pattern) q.bind_all(*pattern);
  return q.single_int64();
}

// The requested name is only compared, never copied into the SQL, which is what lets read_page
// format the result straight into its statement.
std::string_view sort_column(const PagedTable& table, std::string_view field) {
  for (const SortColumn& c : table.sort_columns) {
    if (c.field == field) return c.column;
  }
  return table.default_column;
}

// Shared by the supplier and member lists: counts all rows, counts those matching the search, then
// reads one page through read_row, which must know the column order of table.select.
template <class Row, class ReadRow>
Page<Row> read_page(Db& db, const PagedTable& table, const PageRequest& request, ReadRow read_row) {
  Page<Row> page;
  std::string_view search = trim_white_space(request.search);
  std::string pattern = like_pattern(search);
  // Null stands for no search and decides the clause, the parameter numbers and the bindings
  // below. It points into the local pattern, which lives until the function returns.
  const std::string* filter = search.empty() ? nullptr : &pattern;

  page.total = count(db, table.count_all, nullptr);
  // Without a search the two counts are the same, so the second query is saved.
  page.filtered = filter ? count(db, table.count_filtered, filter) : page.total;

  // Anything but "desc", in whatever case, sorts ascending, so the sent text itself never enters
  // the statement.
  std::string_view direction = to_lower(request.sort_dir) == "desc" ? "DESC" : "ASC";
  // With a search, ?1 is the pattern, ?2 the limit and ?3 the offset; without one, the limit is ?1
  // and the offset ?2.
  int limit_param = filter ? 2 : 1;
  std::string sql = fmt::format("{}{} ORDER BY {} {} LIMIT ?{} OFFSET ?{}", table.select, filter ? table.filter : "",
                                sort_column(table, request.sort_field), direction, limit_param, limit_param + 1);
  auto q = db.query(sql);
  if (filter) q.bind(1, *filter);
  q.bind(limit_param, request.limit);
  // The page counts from 1: page 3 of 20 rows skips 40.
  q.bind(limit_param + 1, page_offset(request.page, request.limit));
  while (q.step()) page.data.push_back(read_row(q));
  return page;
}

// ---- JSON of the records, fields in declaration order ----

Json to_json(const KategoriRow& r) {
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

// The name may be null in a stored row, although read_supplier_input reads it as plain text.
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

Json to_json(const ProdukListRow& r) {
  Json row{{"id_produk", r.id_produk},
           {"kode_produk", r.kode_produk},
           {"nama_produk", r.nama_produk},
           {"merk", json_or_null(r.merk)},
           {"stok_dasar", r.stok_dasar},
           {"id_kategori", json_or_null(r.id_kategori)},
           {"nama_kategori", json_or_null(r.nama_kategori)}};
  // Written between the category and unit names to keep the declared field order, which is why the
  // object is finished step by step rather than in one list.
  serialize_id_satuan_field(row, r.id_satuan);
  row["nama_satuan"] = json_or_null(r.nama_satuan);
  row["harga_jual"] = r.harga_jual;
  row["harga_beli"] = r.harga_beli;
  row["is_active"] = r.is_active;
  return row;
}

// Picks the overload by row type. It starts from an array, so a list without rows answers [] and
// not null.
template <class Row>
Json to_json(const std::vector<Row>& rows) {
  Json out = Json::array();
  for (const Row& r : rows) out.push_back(to_json(r));
  return out;
}

// Carries both counts with the rows: total ignores the search, filtered respects it.
template <class Row>
Json to_json(const Page<Row>& page) {
  return Json{{"data", to_json(page.data)}, {"total", page.total}, {"filtered", page.filtered}};
}

// ---- Argument records ----

KategoriInput read_kategori_input(const Args& args) {
  auto r = args["data"].record("KategoriInput", 2);
  KategoriInput input;
  input.nama_kategori = r["nama_kategori"].text();
  // The position may be left out; the empty value is passed on for the create or update to settle.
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

SupplierInput read_supplier_input(const Args& args) {
  auto r = args["data"].record("SupplierInput", 3);
  SupplierInput input;
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

// Only the name is read as required text; code, address and telephone are optional, and a missing
// one stays distinct from an empty text.
MemberInput read_member_input(const Args& args) {
  auto r = args["data"].record("MemberInput", 4);
  MemberInput input;
  input.kode_member = r["kode_member"].opt_text();
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

// The page sends sortField and sortDir in camel case, unlike the snake case fields of the input
// records. The values are taken as they come; read_page and page_offset deal with unknown fields
// and odd numbers.
PageRequest read_page_request(const Args& args) {
  PageRequest request;
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  request.search = args.text("search");
  request.sort_field = args.text("sortField");
  request.sort_dir = args.text("sortDir");
  return request;
}

// ---- Commands: decode, open the connection, run the operation, answer ----

Result<Json> db_create_kategori(const Args& args, const CommandContext& ctx) {
  // The arguments are read before the connection is opened, so a call whose arguments cannot be
  // decoded ends without one. The other commands that take arguments keep this order.
  std::int64_t actor_id = args.i64("actorId");
  KategoriInput input = read_kategori_input(args);
  Db db = open_db_connection(ctx.app);
  // A failed create leaves the command here with its failure; otherwise the new id is the answer.
  ORVEN_TRY(std::int64_t id, create_kategori(db, actor_id, input));
  return Json(id);
}

Result<Json> db_update_kategori(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  KategoriInput input = read_kategori_input(args);
  Db db = open_db_connection(ctx.app);
  // An update has nothing to give back: a failure is returned from here, and success answers an
  // empty Json.
  ORVEN_CHECK(update_kategori(db, actor_id, id, input));
  return Json();
}

Result<Json> db_delete_kategori(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  Db db = open_db_connection(ctx.app);
  ORVEN_CHECK(delete_kategori(db, actor_id, id));
  return Json();
}

// Builds its objects by hand, since the picking list carries only the id and name and has no
// to_json of its own here.
Result<Json> db_get_kategori_list(const Args& /*args*/, const CommandContext& ctx) {
  Db db = open_db_connection(ctx.app);
  Json out = Json::array();
  for (const KategoriPick& k : get_kategori_list(db)) {
    out.push_back(Json{{"id_kategori", k.id_kategori}, {"nama_kategori", k.nama_kategori}});
  }
  return out;
}

// The search goes on untrimmed; get_kategori_all trims it and treats blank text as no search.
Result<Json> db_get_kategori_all(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  Db db = open_db_connection(ctx.app);
  return to_json(get_kategori_all(db, search));
}

Result<Json> db_create_satuan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  SatuanInput input = read_satuan_input(args);
  Db db = open_db_connection(ctx.app);
  ORVEN_TRY(std::int64_t id, create_satuan(db, actor_id, input));
  return Json(id);
}

Result<Json> db_update_satuan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  SatuanInput input = read_satuan_input(args);
  Db db = open_db_connection(ctx.app);
  ORVEN_CHECK(update_satuan(db, actor_id, id, input));
  return Json();
}

Result<Json> db_delete_satuan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  Db db = open_db_connection(ctx.app);
  ORVEN_CHECK(delete_satuan(db, actor_id, id));
  return Json();
}

Result<Json> db_get_satuan_all(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  Db db = open_db_connection(ctx.app);
  return to_json(get_satuan_all(db, search));
}

// Answers a code as a suggestion for the member form; the member is created by a separate command,
// which takes its code from its own arguments.
Result<Json> db_generate_kode_member(const Args& /*args*/, const CommandContext& ctx) {
  Db db = open_db_connection(ctx.app);
  return Json(generate_member_code(db));
}

Result<Json> db_get_supplier_paginated(const Args& args, const CommandContext& ctx) {
  PageRequest request = read_page_request(args);
  Db db = open_db_connection(ctx.app);
  return to_json(get_supplier_paginated(db, request));
}

Result<Json> db_create_supplier(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  SupplierInput input = read_supplier_input(args);
  Db db = open_db_connection(ctx.app);
  ORVEN_TRY(std::int64_t id, create_supplier(db, actor_id, input));
  return Json(id);
}

Result<Json> db_update_supplier(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  SupplierInput input = read_supplier_input(args);
  Db db = open_db_connection(ctx.app);
  ORVEN_CHECK(update_supplier(db, actor_id, id, input));
  return Json();
}

Result<Json> db_delete_supplier(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  Db db = open_db_connection(ctx.app);
  ORVEN_CHECK(delete_supplier(db, actor_id, id));
  return Json();
}

Result<Json> db_get_member_paginated(const Args& args, const CommandContext& ctx) {
  PageRequest request = read_page_request(args);
  Db db = open_db_connection(ctx.app);
  return to_json(get_member_paginated(db, request));
}

Result<Json> db_create_member(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  MemberInput input = read_member_input(args);
  Db db = open_db_connection(ctx.app);
  ORVEN_TRY(std::int64_t id, create_member(db, actor_id, input));
  return Json(id);
}

Result<Json> db_update_member(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  MemberInput input = read_member_input(args);
  Db db = open_db_connection(ctx.app);
  ORVEN_CHECK(update_member(db, actor_id, id, input));
  return Json();
}

Result<Json> db_delete_member(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  Db db = open_db_connection(ctx.app);
  ORVEN_CHECK(delete_member(db, actor_id, id));
  return Json();
}

// Fills its own request rather than using read_page_request, because this list also has a category
// and a status.
Result<Json> db_get_products_paginated(const Args& args, const CommandContext& ctx) {
  ProdukListRequest request;
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  request.search = args.text("search");
  // Read as a plain number: a value below 1 stands for all categories.
  request.kategori = args.i64("kategori");
  request.sort_field = args.text("sortField");
  request.sort_dir = args.text("sortDir");
  // A missing status is passed on as missing and becomes the active products in
  // product_status_fragment.
  request.status = args.opt_text("status");
  Db db = open_db_connection(ctx.app);
  return to_json(get_products_paginated(db, request));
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

// Gives (page - 1) * limit, held within 64 bits. Page 0 of 20 gives -20, which SQLite treats as no
// offset. Where the product would overflow it sticks to the nearest end: a huge page with a
// positive limit gives the maximum, so the page is empty rather than a wrong one.
std::int64_t page_offset(std::int64_t page, std::int64_t limit) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t offset = 0;
  // The smallest page is tested first because page - 1 would itself overflow there, before the
  // checked multiplication could notice.
  if (page != kMin && !__builtin_mul_overflow(page - 1, limit, &offset)) return offset;
  // Reached only for the smallest page, as a product with 0 cannot overflow; the true result is 0,
  // not one of the ends.
  if (limit == 0) return 0;
  // Out of range: the sign of the true product decides which end it sticks to.
  return (page < 1) != (limit < 0) ? kMin : kMax;
}

std::vector<KategoriPick> get_kategori_list(Db& db) {
  std::vector<KategoriPick> out;
  auto q = db.query(kSelectKategoriList);
  while (q.step()) out.push_back({q.int64(0), q.text(1)});
  return out;
}

// Answers the whole list when the search is blank, else the categories whose name contains the
// trimmed text.
std::vector<KategoriRow> get_kategori_all(Db& db, std::string_view search) {
  std::string_view trimmed = trim_white_space(search);
  auto q = db.query(trimmed.empty() ? kSelectKategoriAll : kSelectKategoriSearch);
  // The statement without a search has no parameter, so the binding must follow the same test as
  // the choice of statement.
  if (!trimmed.empty()) q.bind_all(like_pattern(trimmed));
  std::vector<KategoriRow> out;
  while (q.step()) out.push_back({q.int64(0), q.text(1), q.opt_text(2), urutan_or_zero(q, 3), q.opt_text(4)});
  // The search text stays out of the log: it is what the user typed.
  log::debug(kMasterLog, "📂 Kategori: {} rows", out.size());
  return out;
}

// Works as get_kategori_all does, but a unit has no slug, so the position and the creation time
// sit one column earlier.
std::vector<SatuanRow> get_satuan_all(Db& db, std::string_view search) {
  std::string_view trimmed = trim_white_space(search);
  auto q = db.query(trimmed.empty() ? kSelectSatuanAll : kSelectSatuanSearch);
  if (!trimmed.empty()) q.bind_all(like_pattern(trimmed));
  std::vector<SatuanRow> out;
  while (q.step()) out.push_back({q.int64(0), q.text(1), urutan_or_zero(q, 2), q.opt_text(3)});
  log::debug(kMasterLog, "📏 Satuan: {} rows", out.size());
  return out;
}

// The lambda's column numbers follow the select of kSupplierTable; reordering that text without
// this would swap fields silently, as four of them share one type.
Page<SupplierRow> get_supplier_paginated(Db& db, const PageRequest& request) {
  auto page = read_page<SupplierRow>(db, kSupplierTable, request, [](const Query& q) {
    return SupplierRow{q.int64(0), q.opt_text(1), q.opt_text(2), q.opt_text(3), q.opt_text(4)};
  });
  log::debug(kMasterLog, "🏭 Supplier page={} -> {} rows (filtered={} total={})", request.page, page.data.size(),
             page.filtered, page.total);
  return page;
}

// Same path as the suppliers, with the member code as an extra column before the name.
Page<MemberRow> get_member_paginated(Db& db, const PageRequest& request) {
  auto page = read_page<MemberRow>(db, kMemberTable, request, [](const Query& q) {
    return MemberRow{q.int64(0), q.opt_text(1), q.opt_text(2), q.opt_text(3), q.opt_text(4), q.opt_text(5)};
  });
  log::debug(kMasterLog, "👥 Member page={} -> {} rows (filtered={} total={})", request.page, page.data.size(),
             page.filtered, page.total);
  return page;
}

// Composes the product list in stages: the filters, the two counts, then one of two page queries.
// The counts and the page share the same filter text and bindings, so the filtered count describes
// the very rows being paged.
Page<ProdukListRow> get_products_paginated(Db& db, const ProdukListRequest& request) {
  Page<ProdukListRow> page;
  std::string_view status = product_status_fragment(request.status);
  std::string_view search = trim_white_space(request.search);
  std::string pattern = like_pattern(search);
  bool searching = !search.empty();
  // Category ids count from 1 here; 0 or a negative number means no category filter.
  bool by_kategori = request.kategori >= 1;

  // The kept candidates cover the active products only.
  std::optional<std::string> gram;
  // Kept apart from an empty gram, which can also mean that the kept candidates are not used at
  // all.
  bool no_candidate = false;
  // Compares the chosen fragment rather than the request, so a missing status and "aktif" both
  // qualify. Discontinued and mixed lists use the plain LIKE search.
  if (searching && status == kProductStatusAktif) {
    ProductSearchPlan plan = plan_product_search(db, search);
    // Every match holds every gram of the text: the candidates are the
    // products that hold the grams the counter would walk.
    if (plan.source == ProductSearchPlan::Source::Grams || plan.source == ProductSearchPlan::Source::AllGrams) {
      gram = plan.match;
      // The plan uses grams but has no text to match, so no active product can fit: the query gets
      // AND 0 and the page comes back empty with a filtered count of 0.
      no_candidate = !plan.match;
    }
  }
  std::string narrowing;
  if (searching)
    narrowing += fmt::format("\n{}", gram || no_candidate ? kProductSearchAmongCandidates : kProductSearch);
  // The index is the number of parameters before the category: one when a search pattern takes ?1,
  // else none.
  if (by_kategori) narrowing += fmt::format("\n{}", kProductKategori[searching ? 1 : 0]);
  // Grams exist only during a search, so the pattern is already ?1 and the category alone decides
  // between ?2 and ?3.
  if (gram) narrowing += fmt::format("\n{}", kProductSearchCandidates[by_kategori ? 1 : 0]);
  if (no_candidate) narrowing += fmt::format("\n{}", kProductSearchNoCandidate);
  std::string filters = fmt::format("\n{}{}", status, narrowing);
  // Binds in the order the fragments are numbered and returns the next free index. Search,
  // category and grams take 1 to 3 and return 4; a category alone takes 1 and returns 2. Under AND
  // 0 the pattern is still bound, as its fragment stays in the text.
  auto bind_filters = [&](Query& q) {
    int index = 1;
    if (searching) q.bind(index++, pattern);
    if (by_kategori) q.bind(index++, request.kategori);
    if (gram) q.bind(index++, *gram);
    return index;
  };

  // The total respects the status but neither search nor category, so it is the size of the list
  // before narrowing.
  page.total = db.query(fmt::format("{}{}", kProductCountAll, status)).single_int64();
  if (searching || by_kategori) {
    auto q = db.query(fmt::format("{}{}", kProductCountFiltered, filters));
    bind_filters(q);
    page.filtered = q.single_int64();
  } else {
    page.filtered = page.total;
  }
  // Rows with equal keys come in id order, the order an index walk gives them.
  std::string_view direction = to_lower(request.sort_dir) == "desc" ? "DESC" : "ASC";
  const ProductSortColumn& sort = product_sort_column(request.sort_field);
  // The statement text needs this number before there is a query to bind, so it repeats the count
  // made by bind_filters. The two must agree: with search, category and grams, the limit is ?4 and
  // the offset ?5.
  int limit_param = 1 + (searching ? 1 : 0) + (by_kategori ? 1 : 0) + (gram ? 1 : 0);
  std::string sql;
  // Paging by product id is right only while each product gives one joined row. Where products
  // have several smallest units, ten ids could bring eleven rows, so the other branch puts the
  // limit on the joined rows instead.
  if (db.query(kProductListSharedSmallestUnit).single_int64() == 0) {
    std::string page_ids;
    if (sort.page_key.empty()) {
      // Joins the products only when a fragment in narrowing names p. The status is spelled for
      // the price keys here, which is why filters, written for p, cannot be reused.
      page_ids = fmt::format("{}\n{}{}\nORDER BY h.harga {}, h.id_produk {}\nLIMIT ?{} OFFSET ?{}",
                             searching || by_kategori ? kProductPricePageIdsJoined : kProductPricePageIds,
                             product_status_fragment(request.status, true), narrowing, direction, direction,
                             limit_param, limit_param + 1);
    } else {
      // The id takes the same direction as the key, so equal names or stocks keep a fixed order
      // and a product cannot slip between two pages.
      page_ids = fmt::format("{}{}\nORDER BY {} {}, p.id_produk {}\nLIMIT ?{} OFFSET ?{}", kProductPageIds, filters,
                             sort.page_key, direction, direction, limit_param, limit_param + 1);
    }
    // The order is given again because IN only tests membership and keeps no order. Limit and
    // offset stay inside the subquery; a second offset out here would skip rows of the page
    // itself.
    sql = fmt::format("{}\nAND p.id_produk IN ({})\nORDER BY {} {}, p.id_produk {}", kProductRows, page_ids,
                      sort.row_key, direction, direction);
  } else {
    // Joins every matching product before the limit is applied: slower on far pages, but the limit
    // counts the rows as shown.
    sql = fmt::format("{}{}\nORDER BY {} {}, p.id_produk {}\nLIMIT ?{} OFFSET ?{}", kProductRows, filters, sort.row_key,
                      direction, direction, limit_param, limit_param + 1);
  }
  auto q = db.query(sql);
  // The returned index equals limit_param, so the limit and offset land on the numbers written in
  // the statement.
  int index = bind_filters(q);
  q.bind(index, request.limit);
  q.bind(index + 1, page_offset(request.page, request.limit));
  while (q.step()) {
    // Columns follow kProductRows. Those from the LEFT JOINs are read as optional, since a product
    // may lack a category or a unit; the two prices can be read plainly because COALESCE already
    // made them 0.
    page.data.push_back(ProdukListRow{q.int64(0), q.text(1), q.text(2), q.opt_text(3), q.int64(4), q.opt_int64(5),
                                      q.opt_text(6), q.opt_int64(7), q.opt_text(8), q.int64(9), q.int64(10),
                                      q.int32(11)});
  }
  // The counts only: the search is what the user typed.
  log::debug(kMasterLog, "📋 Products -> {} rows (filtered={} total={})", page.data.size(), page.filtered, page.total);
  return page;
}

// The view points at a constant table of static lifetime, so the caller may keep it for as long as
// the program runs.
std::span<const CommandRow> master_commands() { return kMasterCommands; }

}  // namespace orven::db
