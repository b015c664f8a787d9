// Held carts: the page's cart stored as JSON text, listed, taken back or deleted.

#include <fmt/format.h>

#include <cmath>

#include "base/json_body.h"
#include "db/kasir.h"
#include "db/store/money.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"

namespace orven::db {
namespace {

// A database from before the table existed gains it on first use.
constexpr std::string_view kKasirPendingCreateTable =
    "CREATE TABLE IF NOT EXISTS penjualan_pending (id INTEGER PRIMARY KEY AUTOINCREMENT, kode_draft TEXT NOT NULL, "
    "cart_json TEXT NOT NULL, nama_member TEXT DEFAULT '', catatan TEXT DEFAULT '', total REAL DEFAULT 0, "
    "created_at TEXT DEFAULT (datetime('now','localtime')))";
constexpr std::string_view kKasirPendingInsert =
    "INSERT INTO penjualan_pending (kode_draft, cart_json, nama_member, catatan, total) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kList =
    "SELECT id, kode_draft, COALESCE(nama_member,''), COALESCE(catatan,''), total, created_at "
    "FROM penjualan_pending ORDER BY created_at DESC LIMIT ?1";
constexpr std::string_view kSelectOne = "SELECT cart_json, nama_member, catatan FROM penjualan_pending WHERE id = ?1";
constexpr std::string_view kKasirPendingDelete = "DELETE FROM penjualan_pending WHERE id = ?1";

// The cart text as JSON. The nesting and width limits of the bridge's own
// reader apply, since the stored text was never checked and the answer is
// written out again.
Result<Json> parse_cart(const std::string& text) {
  app::ParsedBody parsed = app::parse_json_body(text);
  if (parsed.refusal) return fail("Parse cart JSON: " + parsed.refusal->reason);
  if (!parsed.value.is_discarded()) return std::move(parsed.value);
  try {
    // Parsed again only for the parser's own description of the fault.
    Json again = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return fail(fmt::format("Parse cart JSON: {}", e.what()));
  }
  return fail("Parse cart JSON: invalid JSON");
}

// A held cart's total, as save_pending checks it and every held cart holds.
constexpr StoredBound kPendingTotal{"penjualan_pending", "total", 0, kMaxRupiah};

}  // namespace

void add_kasir_stored_rules(StoredRules& rules) {
  rules.bounds.push_back(kPendingTotal);
  // An older version's held sale names the account that held it, as its
  // table declares.
  rules.links.push_back({"penjualan_draft", "user_id", StoredLinkKind::Exists, "users", "id"});
  // Held sales, kept as they were held: their carts as the page sent them.
  rules.declare("penjualan_draft", StoredForm::Key, {"id"});
  rules.declare("penjualan_draft", StoredForm::Free, {"kode_draft", "nama_pelanggan", "cart_json", "catatan"});
  rules.declare("penjualan_draft", StoredForm::Figure, {"total"});
  rules.declare("penjualan_draft", StoredForm::Set, {"status"}, {"pending", "selesai"});
  rules.declare("penjualan_draft", StoredForm::Time, {"created_at", "updated_at"});
  rules.declare("penjualan_pending", StoredForm::Key, {"id"});
  rules.declare("penjualan_pending", StoredForm::Free, {"kode_draft", "cart_json", "nama_member", "catatan"});
  rules.declare("penjualan_pending", StoredForm::Time, {"created_at"});
}

Json to_json(const PendingRow& r) {
  return Json{{"id", r.id},           {"kode_draft", r.kode_draft}, {"nama_member", r.nama_member},
              {"catatan", r.catatan}, {"total", r.total},           {"created_at", r.created_at}};
}

Json to_json(const LoadedPending& r) {
  return Json{{"cart", r.cart}, {"nama_member", r.nama_member}, {"catatan", r.catatan}};
}

Result<std::int64_t> save_pending(Db& db, std::string_view cart_json, std::string_view nama_member,
                                  std::string_view catatan, double total) {
  // A cart the load could never take back is refused now, with the load's text.
  if (auto cart = parse_cart(std::string(cart_json)); !cart) return cart.failure();
  if (!kPendingTotal.holds_number(total)) return fail("Total tidak valid");
  ORVEN_CHECK(refuse_nul(nama_member, "Nama member"));
  ORVEN_CHECK(check_free_text(catatan, "Catatan"));
  db.exec(kKasirPendingCreateTable);
  // "DRF-" and the local time of day: a label for people, not a key.
  std::string kode = "DRF-" + local_stamp_text().substr(9);
  db.query(kKasirPendingInsert).bind_all(kode, cart_json, nama_member, catatan, total).run();
  return db.last_insert_id();
}

std::vector<PendingRow> get_pending_list(Db& db) {
  db.exec(kKasirPendingCreateTable);
  std::vector<PendingRow> rows;
  auto q = db.query(kList);
  q.bind_all(kPendingListLimit);
  while (q.step()) rows.push_back({q.int64(0), q.text(1), q.text(2), q.text(3), q.real(4), q.text(5)});
  return rows;
}

Result<LoadedPending> load_pending(Db& db, std::int64_t id) {
  return db_errors_as_failure([&]() -> Result<LoadedPending> {
    // Read and delete under one write lock: of two loads of one cart, exactly one gets it.
    Transaction txn(db, Transaction::Mode::Immediate);
    LoadedPending loaded;
    std::string cart_json;
    {
      auto q = db.query(kSelectOne);
      q.bind_all(id);
      if (!q.step()) return fail("Query returned no rows");
      cart_json = q.text(0);
      loaded.nama_member = q.text(1);
      loaded.catatan = q.text(2);
    }
    ORVEN_TRY(loaded.cart, parse_cart(cart_json));
    db.query(kKasirPendingDelete).bind_all(id).run();
    txn.commit();
    return loaded;
  });
}

void delete_pending(Db& db, std::int64_t id) { db.query(kKasirPendingDelete).bind_all(id).run(); }

}  // namespace orven::db
