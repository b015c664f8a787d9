// The factory reset: a safety copy, then the business data emptied in one
// transaction, then the product photos. The wipe also serves the import of
// an online-edition database, inside that import's own transaction.

#include <fmt/format.h>

#include <array>
#include <string>

#include "db/backup/parts.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/derived/derived_data.h"
#include "db/store/planner_statistics.h"
#include "db/store/connection_gate.h"
#include "db/store/photo_folder.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/empty_folder.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfirmWord = "RESET";
constexpr const char* kConfirmRefused = "Ketik RESET (huruf besar) untuk melanjutkan";

// Children before the rows they point at.
constexpr std::array<std::string_view, 30> kBusinessTables = {
    "stok_batch_retur",
    "stok_batch_keluar",
    "stok_batch_fifo",
    "pembayaran_kredit",
    "retur_penjualan_detail",
    "retur_penjualan",
    "penjualan_detail",
    "penjualan",
    "penjualan_draft",
    "penjualan_pending",
    "pembelian_detail",
    "pembelian",
    "stok_masuk",
    "stok_keluar",
    "audit_harga_beli",
    "audit_harga_jual",
    "pengeluaran",
    "point_log",
    "point_hadiah",
    "promo_bonuses",
    "promo_rules",
    "promos",
    "data_produk_satuan",
    "data_produk",
    "kategori",
    "supplier",
    "member",
    "setting",
    "audit_log",
    "users",
};

// Checked at the caller's commit, so the order of the deletions never trips
// a reference that the wipe removes anyway.
constexpr std::string_view kDeferForeignKeys = "PRAGMA defer_foreign_keys = ON;";
constexpr std::string_view kKeepBaseUnit = "DELETE FROM data_satuan WHERE id_satuan != 1";
constexpr std::string_view kForgetSecret = "DELETE FROM app_secret WHERE key = ?1";
constexpr std::string_view kForgetShopSettings =
    "DELETE FROM sync_metadata WHERE key LIKE 'cfg.%' AND key NOT IN (?1, ?2, ?3, ?4, ?5)";

// "DELETE FROM sqlite_sequence WHERE name IN (?1, ..., ?30)".
std::string forget_counters_sql() {
  std::string sql = "DELETE FROM sqlite_sequence WHERE name IN (";
  for (std::size_t i = 1; i <= kBusinessTables.size(); ++i) sql += fmt::format("{}?{}", i == 1 ? "" : ",", i);
  return sql + ")";
}

Status empty_business_tables(Db& db) {
  for (std::string_view table : kBusinessTables) {
    try {
      db.exec(fmt::format("DELETE FROM {}", table));
    } catch (const DbError& e) {
      return fail(fmt::format("Gagal mengosongkan {}: {}", table, e.what()));
    }
  }
  return ok();
}

}  // namespace

Status wipe_business_data(Db& db) {
  return db_errors_as_failure([&]() -> Status {
    db.exec(kDeferForeignKeys);
    clear_derived_data(db);
    ORVEN_CHECK(empty_business_tables(db));
    db.exec(kKeepBaseUnit);
    db.query_uncached(kForgetSecret).bind_all(kRecoveryHashKey).run();
    db.query_uncached(kForgetShopSettings)
        .bind_all(kLastBackupAtKey, kRetentionKey, kSecondaryDirKey, kSecondaryLastKey, kKdfIterationsKey)
        .run();
    Query counters = db.query_uncached(forget_counters_sql());
    for (std::size_t i = 0; i < kBusinessTables.size(); ++i) counters.bind(static_cast<int>(i + 1), kBusinessTables[i]);
    counters.run();
    refill_derived_data(db);
    return ok();
  });
}

namespace {

// Who may reset and the typed word; on the caller's connection, given back
// before anything is held alone.
Status check_reset_request(Db db, std::int64_t actor_id, std::string_view confirm_text) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    if (trim_white_space(confirm_text) != kConfirmWord) return fail(kConfirmRefused);
    return ok();
  });
}

}  // namespace

Result<fs::path> factory_reset(Db db, const AppHandle& app, std::int64_t actor_id, std::string_view confirm_text) {
  ORVEN_CHECK(check_reset_request(std::move(db), actor_id, confirm_text));
  platform::OwnPath backup_dir = get_backup_dir(app);
  if (auto ec = platform::create_missing_private_dirs(backup_dir)) {
    return fail(fmt::format("Gagal membuat folder {}: {}", path_text(backup_dir), ec.message()));
  }
  // Held alone from the copy to the commit: a sale another command posts
  // meanwhile would otherwise be in neither the copy nor the emptied file.
  // Asked for while holding nothing: a sale holding its share and waiting for
  // the posting turn would otherwise wait on the reset as the reset waits on it.
  auto gate = take_database_gate(kDatabaseGateWait);
  if (!gate) return fail(kDatabaseBusy);
  return db_errors_as_failure([&]() -> Result<fs::path> {
    // The wipe empties the books: once answered, it must not come back.
    Db posting = open_posting_connection(app);
    ORVEN_TRY(fs::path copy, write_safety_snapshot(posting, backup_dir, kOccasionPreReset));
    // The write lock comes first: no writer outside the program slips in
    // between the wipe's statements, and a busy database fails before
    // anything is deleted.
    Transaction tx(posting, Transaction::Mode::Immediate);
    ORVEN_CHECK(wipe_business_data(posting));
    tx.commit();
    refresh_planner_statistics(posting);
    return copy;
  });
}

Result<Json> db_factory_reset(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string confirm_text = args.text("confirmText");
  Result<Json> answer = run_task(ctx, {}, [&](Db& db) -> Result<std::string> {
    ORVEN_TRY(fs::path copy, factory_reset(std::move(db), ctx.app, actor_id, confirm_text));
    return path_text(copy);
  });
  // Only a committed reset takes the photos; their failure leaves the reset
  // done all the same.
  if (answer) (void)platform::make_empty_folder(product_photo_dir(get_media_dir(ctx.app)));
  return answer;
}

}  // namespace orven::db
