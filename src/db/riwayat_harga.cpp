/*
 * Reads the price changes of two audit tables as one list. riwayat_harga builds one condition with
 * its parameters, repeats both for each chosen table and joins the selects with UNION ALL; that
 * union is then run twice, once counted and once sorted and cut to a page. The placeholders are
 * plain question marks, so parameters must be appended in the order in which the text uses them.
 * The command handler only fills the filter from its arguments and runs the read as a task.
 */
#include "db/riwayat_harga.h"

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "db/store/connection.h"
#include "db/store/page_offset.h"
#include "db/store/sql_values.h"
#include "db/store/task.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::int64_t kRiwayatHargaMaxLimit = 200;

// One audit table read as the history's rows; only these fragments reach the SQL.
struct Source {
  std::string_view tipe;
  std::string_view table;
  std::string_view no_referensi;  // the column, or NULL where the table has none
};
constexpr Source kBeli{"beli", "audit_harga_beli", "a.no_referensi"};
// Selects a literal NULL in the reference column, because both halves of the union need the same
// number of columns.
constexpr Source kJual{"jual", "audit_harga_jual", "NULL"};

// The source's fields enter the SQL as text, so they must stay constants; condition may use the
// aliases a, p, s and u. The left joins keep changes of deleted products, but a search drops them,
// since it compares the NULL names and not the '-' shown. The casts cut a fractional price:
// 1500.75 reads as 1500.
std::string select_of(const Source& source, std::string_view condition) {
  return fmt::format(
      "SELECT '{}' AS tipe, a.created_at, COALESCE(p.kode_produk,'-') AS kode, COALESCE(p.nama_produk,'Produk "
      "dihapus') "
      "AS nama, COALESCE(s.nama_satuan,'-') AS satuan, CAST(a.harga_lama AS INTEGER) AS lama, CAST(a.harga_baru AS "
      "INTEGER) AS baru, a.sumber, {}, u.name AS petugas FROM {} a LEFT JOIN data_produk p ON p.id_produk = "
      "a.id_produk LEFT JOIN data_satuan s ON s.id_satuan = a.id_satuan LEFT JOIN users u ON u.id = a.user_id "
      "WHERE {}",
      source.tipe, source.no_referensi, source.table, condition);
}

// 0 and negative limits become 1, 25 stays 25, and 500 becomes 200.
std::int64_t effective_limit(std::int64_t limit) { return limit < 2 ? 1 : std::min(limit, kRiwayatHargaMaxLimit); }

Result<Json> db_riwayat_harga(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  RiwayatHargaFilter filter;
  filter.date_start = args.text("dateStart");
  filter.date_end = args.text("dateEnd");
  filter.search = args.opt_text("search");
  filter.tipe = args.opt_text("tipe");
  filter.id_produk = args.opt_i64("idProduk");
  // Page and limit are taken from the arguments, so the defaults in RiwayatHargaFilter do not
  // apply to the command.
  filter.page = args.i64("page");
  filter.limit = args.i64("limit");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return riwayat_harga(db, actor_id, filter); });
}

constexpr CommandRow kRiwayatHargaCommands[] = {
    reading({"db_riwayat_harga", db_riwayat_harga}),
};

}  // namespace

Json to_json(const RiwayatHargaPage& page) {
  Json data = Json::array();
  for (const RiwayatHargaRow& r : page.data) {
    data.push_back(Json{{"tipe", r.tipe},
                        {"created_at", r.created_at},
                        {"kode_produk", r.kode_produk},
                        {"nama_produk", r.nama_produk},
                        {"nama_satuan", r.nama_satuan},
                        {"harga_lama", r.harga_lama},
                        {"harga_baru", r.harga_baru},
                        {"sumber", json_or_null(r.sumber)},
                        {"no_referensi", json_or_null(r.no_referensi)},
                        {"nama_user", json_or_null(r.nama_user)}});
  }
  return Json{{"data", std::move(data)}, {"total", page.total}};
}

Result<RiwayatHargaPage> riwayat_harga(Db& db, std::int64_t actor_id, const RiwayatHargaFilter& filter) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return db_errors_as_failure([&]() -> Result<RiwayatHargaPage> {
    std::int64_t limit = effective_limit(filter.limit);
    // Page 0 and negative pages read as the first page.
    std::int64_t offset = filter.page < 2 ? 0 : page_offset(filter.page, limit);

    // From here condition and params grow together: each question mark added needs its value added
    // in the same place.
    std::string condition = "a.created_at >= ? AND a.created_at <= ?";
    std::vector<SqlValue> params = whole_days(filter.date_start, filter.date_end);
    if (filter.search) {
      if (std::string_view search = trim_white_space(*filter.search); !search.empty()) {
        condition += " AND (p.nama_produk LIKE ? OR p.kode_produk LIKE ?)";
        std::string pattern = fmt::format("%{}%", search);
        // The pattern goes in twice because each plain question mark takes a value of its own.
        params.insert(params.end(), {pattern, pattern});
      }
    }
    if (filter.id_produk) {
      condition += " AND a.id_produk = ?";
      params.emplace_back(*filter.id_produk);
    }

    std::vector<const Source*> sources;
    if (filter.tipe == "beli") {
      sources = {&kBeli};
    } else if (filter.tipe == "jual") {
      sources = {&kJual};
    } else {
      // A missing or unknown tipe reads both tables.
      sources = {&kBeli, &kJual};
    }
    std::string union_sql;
    std::vector<SqlValue> all_params;
    for (const Source* source : sources) {
      if (!union_sql.empty()) union_sql += " UNION ALL ";
      union_sql += select_of(*source, condition);
      // Each select brings its own copy of the placeholders, so the values are repeated too. With
      // a search and a product, one table takes 5 values and both take 10.
      all_params.insert(all_params.end(), params.begin(), params.end());
    }

    RiwayatHargaPage page;
    {
      auto q = db.query_uncached("SELECT COUNT(*) FROM (" + union_sql + ")");
      bind_values(q, all_params);
      page.total = q.single_int64();
    }
    auto q = db.query_uncached("SELECT * FROM (" + union_sql + ") ORDER BY created_at DESC LIMIT ? OFFSET ?");
    // Appended only after the count has been bound, as the count has no placeholders for limit and
    // offset.
    all_params.insert(all_params.end(), {limit, offset});
    bind_values(q, all_params);
    while (q.step()) {
      // Positions follow the column list in select_of; a change there must be made here too.
      page.data.push_back({q.text(0), q.opt_text(1).value_or(""), q.text(2), q.text(3), q.text(4), q.int64(5),
                           q.int64(6), q.opt_text(7), q.opt_text(8), q.opt_text(9)});
    }
    return page;
  });
}

std::span<const CommandRow> riwayat_harga_commands() { return kRiwayatHargaCommands; }

}  // namespace orven::db
