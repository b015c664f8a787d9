/*
 * Joins the core's own row and the rows of the db modules into one flat table. The first call of
 * command_table() copies the parts into a static vector in the order listed, and later calls
 * answer a view of that same vector. Dispatcher scans such a table by name and hands pointers to
 * its rows to pool threads, so the rows must stay where they are once the table is built.
 */
#include "app/command_table.h"

#include <vector>

#include "db/about.h"
#include "db/akuntansi.h"
#include "db/backup.h"
#include "db/csv.h"
#include "db/dashboard.h"
#include "db/fifo.h"
#include "db/kasir.h"
#include "db/kategori.h"
#include "db/kredit.h"
#include "db/label.h"
#include "db/laporan.h"
#include "db/member.h"
#include "db/mutasi.h"
#include "db/online_import.h"
#include "db/pembelian.h"
#include "db/point.h"
#include "db/print.h"
#include "db/produk.h"
#include "db/promo.h"
#include "db/retur.h"
#include "db/riwayat_harga.h"
#include "db/satuan.h"
#include "db/setting.h"
#include "db/stok.h"
#include "db/supplier.h"
#include "db/transaksi.h"
#include "db/user.h"

namespace orven::app {
namespace {

// Re-executes the program; the call is never answered when that works.
Result<Json> app_restart(const Args& /*args*/, const CommandContext& ctx) {
  // A host that set no restart function gets an ordinary refusal.
  if (!ctx.restart) return fail("Restart tidak tersedia");
  ORVEN_CHECK(ctx.restart());
  return Json();
}

// Inline makes dispatch() run the row on the calling thread, and Public lets it pass without a
// ticket.
constexpr CommandRow kCoreCommands[] = {
    {"app_restart", app_restart, Access::Public, Pool::Inline},
};

}  // namespace

std::span<const CommandRow> core_commands() { return kCoreCommands; }

std::span<const CommandRow> command_table() {
  // Initialising a static local is thread-safe in C++, so two threads asking first at the same
  // moment still share one table.
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> rows;
    // Order counts if a name is listed twice: a scan from the front, as in Dispatcher::find,
    // answers the earlier part's row.
    for (std::span<const CommandRow> part : {
             core_commands(),
             db::about_commands(),  // the application core: version, data paths, key-value store
             db::integrity_check_commands(),
             db::user_commands(),
             db::fifo_commands(),
             db::kategori_commands(),
             db::satuan_commands(),
             db::supplier_commands(),
             db::member_commands(),
             db::produk_commands(),
             db::riwayat_harga_commands(),
             db::pembelian_commands(),
             db::transaksi_commands(),
             db::kredit_commands(),
             db::point_commands(),
             db::promo_commands(),
             db::kasir_commands(),
             db::customer_display_commands(),
             db::laporan_commands(),
             db::dashboard_commands(),
             db::retur_commands(),
             db::setting_commands(),
             db::akuntansi_commands(),
             db::print_commands(),
             db::label_commands(),
             db::stok_commands(),
             db::mutasi_commands(),
             db::backup_commands(),
             db::csv_export_commands(),
             db::csv_template_commands(),
             db::csv_import_commands(),
             db::online_import_commands(),
         }) {
      rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
  }();
  return table;
}

}  // namespace orven::app
