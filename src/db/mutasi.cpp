/*
 * Writes stock movements into two tables, one for stock coming in and one for stock going out, and
 * reads them back as a single filtered, paged log with totals. The command gathers its arguments
 * into a request, and the list function checks for an admin, builds one filter text with its
 * values, and runs it twice: once for the totals, once for the page. Both reads go through the
 * same joined union, so the direction is a column computed from the table a row sits in. The rules
 * that stored rows must meet are declared here as well.
 */
#include "db/mutasi.h"

#include <fmt/format.h>

#include <algorithm>

#include "db/codec/unicode_text.h"
#include "db/store/connection.h"
#include "db/store/money.h"
#include "db/store/page_offset.h"
#include "db/store/task.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Takes the same five parameters in the same order as its twin below, so one bind serves both.
// SQLite keeps 'now' fixed within a statement, so the three times of a new row are equal.
constexpr std::string_view kInsertMasuk =
    "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now','localtime'), datetime('now','localtime'), "
    "datetime('now','localtime'))";
constexpr std::string_view kInsertKeluar =
    "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now','localtime'), datetime('now','localtime'), "
    "datetime('now','localtime'))";

// The most rows one page may hold, whatever the caller asks for.
constexpr std::int64_t kMutasiMaxLimit = 200;

// Both movement tables as one list, each row joined to its product (if any).
constexpr std::string_view kMovementsJoined =
    " FROM (SELECT tanggal, 'masuk' AS arah, id_produk, qty, COALESCE(sumber,'') AS sumber, no_referensi "
    "FROM stok_masuk UNION ALL "
    "SELECT tanggal, 'keluar', id_produk, qty, COALESCE(sumber,''), no_referensi FROM stok_keluar) m "
    "LEFT JOIN data_produk p ON p.id_produk = m.id_produk WHERE ";

Result<Json> db_mutasi_stok(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  MutasiStokRequest request;
  request.date_start = args.text("dateStart");
  request.date_end = args.text("dateEnd");
  request.search = args.opt_text("search");
  request.arah = args.opt_text("arah");
  request.sumber = args.opt_text("sumber");
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return list_stock_movements(db, actor_id, request); });
}

constexpr CommandRow kMutasiCommands[] = {
    reading({"db_mutasi_stok", db_mutasi_stok}),
};

}  // namespace

void add_mutasi_stored_rules(StoredRules& rules) {
  for (const StoredRowRule& rule : {kAdjustmentInMovesAPiece, kAdjustmentOutMovesAPiece, kOpeningStockMovement})
    rules.rows.push_back(rule);
  // A count's reference is one the number writer gives, so the next is too;
  // the rules are gathered once per process and keep the text they view.
  static const std::string kOpnameNumberWithin =
      fmt::format("sumber IS NOT 'opname' OR ({})", day_number_within_sql(kOpnameNumbers, "no_referensi"));
  // IS NOT counts a NULL source as different from 'opname', so rows of another source or of none
  // pass, and only a count's own rows have their reference tested.
  for (std::string_view table : {"stok_masuk", "stok_keluar"})
    rules.rows.push_back({table, "no_referensi", {"sumber", "no_referensi"}, kOpnameNumberWithin});
  // A movement goes with its product; its unit of measure may be deleted once
  // no product holds it, and the document it came from is named as it was then.
  for (std::string_view table : {"stok_masuk", "stok_keluar"}) {
    rules.links.push_back({table, "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
    rules.links.push_back({table, "id_satuan", StoredLinkKind::Outlived});
    rules.links.push_back({table, "no_referensi", StoredLinkKind::Outlived});
  }
  // A movement names the posting it came from by its kind, as the readers
  // tell them apart; its day and time as the engine writes them.
  for (std::string_view table : {"stok_masuk", "stok_keluar"}) {
    rules.declare(table, StoredForm::Key, {"id"});
    rules.declare(table, StoredForm::Figure, {"qty"});
    // Both tables share this one list, so a posting that writes a new source needs it added here.
    rules.declare(table, StoredForm::Set, {"sumber"},
                  {"pembelian", "stok_awal", "penyesuaian", "opname", "retur_penjualan", "penjualan", "void_penjualan",
                   "void_pembelian", "batal_retur"});
    rules.declare(table, StoredForm::Time, {"tanggal", "created_at", "updated_at"});
  }
}

// The kind only picks the table; qty is stored as given, with no check of its sign here.
std::int64_t insert_movement(Db& db, MovementKind kind, const Movement& movement) {
  db.query(kind == MovementKind::Masuk ? kInsertMasuk : kInsertKeluar)
      .bind_all(movement.id_produk, movement.id_satuan, movement.qty, movement.sumber, movement.no_referensi)
      .run();
  // Read before anything else is inserted on this connection. The same id may occur in both
  // tables, so it names a movement only together with its kind.
  return db.last_insert_id();
}

Json to_json(const MutasiStokPage& page) {
  Json data = Json::array();
  for (const MutasiStokRow& r : page.data) {
    data.push_back(Json{{"tanggal", r.tanggal},
                        {"arah", r.arah},
                        {"kode_produk", r.kode_produk},
                        {"nama_produk", r.nama_produk},
                        {"qty", r.qty},
                        {"sumber", r.sumber},
                        {"no_referensi", json_or_null(r.no_referensi)}});
  }
  return Json{{"data", std::move(data)},
              {"total", page.total},
              {"total_masuk", page.total_masuk},
              {"total_keluar", page.total_keluar}};
}

Result<MutasiStokPage> list_stock_movements(Db& db, std::int64_t actor_id, const MutasiStokRequest& request) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return db_errors_as_failure([&]() -> Result<MutasiStokPage> {
    // A limit of 0 becomes 1 and one of 500 becomes 200; a page below 1 reads as the first.
    std::int64_t limit = std::clamp<std::int64_t>(request.limit, 1, kMutasiMaxLimit);
    std::int64_t offset = page_offset(std::max<std::int64_t>(request.page, 1), limit);

    // Compared as text on the day part alone, so a movement at 23:59:59 on the end day is still
    // included. A blank end date matches nothing, while a blank start date sets no lower bound.
    std::string filter = "substr(m.tanggal,1,10) >= ? AND substr(m.tanggal,1,10) <= ?";
    // Values stand in the order of the "?" marks: each clause added below must push its own values
    // at the same time. What the user typed is bound, never put into the SQL text.
    std::vector<std::string> values{std::string(trim_white_space(request.date_start)),
                                    std::string(trim_white_space(request.date_end))};
    if (request.arah == "masuk" || request.arah == "keluar") {
      filter += " AND m.arah = ?";
      values.push_back(*request.arah);
    }
    if (request.sumber) {
      std::string sumber(trim_white_space(*request.sumber));
      // A blank source means no filter, so rows stored without a source cannot be asked for on
      // their own.
      if (!sumber.empty()) {
        filter += " AND m.sumber = ?";
        values.push_back(std::move(sumber));
      }
    }
    if (request.search) {
      std::string search(trim_white_space(*request.search));
      // Typed "%" and "_" stay wildcards, like every search box of the program.
      if (!search.empty()) {
        // For a deleted product both name and code are NULL here, so such a row is found by its
        // reference only.
        filter += " AND (p.nama_produk LIKE ? OR p.kode_produk LIKE ? OR m.no_referensi LIKE ?)";
        for (int i = 0; i < 3; ++i) values.push_back("%" + search + "%");
      }
    }
    // Answers the next free position: 3 with the dates alone, 6 when a search adds its three
    // values.
    auto bind_filter = [&](Query& q) {
      int i = 1;
      for (const std::string& v : values) q.bind(i++, v);
      return i;
    };

    MutasiStokPage page;
    {
      // An aggregate without GROUP BY gives exactly one row, even when nothing matches, so a
      // single step is enough. With a direction filter set, the other direction adds only zeros.
      auto q = db.query(fmt::format("SELECT COUNT(*), {}, {}",
                                    saturated_sum_sql("CASE WHEN m.arah = 'masuk' THEN m.qty ELSE 0 END"),
                                    saturated_sum_sql("CASE WHEN m.arah = 'keluar' THEN m.qty ELSE 0 END")) +
                        std::string(kMovementsJoined) + filter);
      bind_filter(q);
      q.step();
      page.total = q.int64(0);
      page.total_masuk = q.int64(1);
      page.total_keluar = q.int64(2);
    }
    auto q = db.query(
        "SELECT m.tanggal, m.arah, COALESCE(p.kode_produk, '-'), COALESCE(p.nama_produk, 'Produk dihapus'), m.qty, "
        "m.sumber, m.no_referensi" +
        std::string(kMovementsJoined) + filter + " ORDER BY m.tanggal DESC LIMIT ? OFFSET ?");
    // Limit and offset come last in the statement, so they take the two positions after the
    // filter's values.
    int next = bind_filter(q);
    q.bind(next, limit);
    q.bind(next + 1, offset);
    while (q.step()) {
      // The columns follow the field order of the row struct; only the reference may stay NULL.
      page.data.push_back(
          MutasiStokRow{q.text(0), q.text(1), q.text(2), q.text(3), q.int64(4), q.text(5), q.opt_text(6)});
    }
    return page;
  });
}

std::span<const CommandRow> mutasi_commands() { return kMutasiCommands; }

}  // namespace orven::db
