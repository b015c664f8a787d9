/*
 * Holds the program's command table to a fixed list of names and to rules about where a command
 * runs and whom it acts for. The tests walk the table and work out from a row's name what its
 * fields should be, with the exceptions written out as small sets. A new command therefore has to
 * be added to the name list, and to an exception set if it departs from the usual pool or actor
 * path. None of the handlers is run here.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orven::app {
namespace {

// Every name the page may call; nothing else may be registered.
const std::set<std::string> kKnownNames = {
    "app_restart",
    "bt_pair_and_add_printer",
    "bt_scan_devices",
    "close_customer_display",
    "db_adjust_stok",
    "db_akuntansi_akun",
    "db_akuntansi_buku_besar",
    "db_akuntansi_jurnal",
    "db_akuntansi_laba_rugi",
    "db_akuntansi_neraca",
    "db_akuntansi_neraca_saldo",
    "db_backup_clear_password",
    "db_backup_now",
    "db_backup_pack",
    "db_backup_security",
    "db_backup_set_password",
    "db_backup_set_secondary",
    "db_backup_status",
    "db_batal_bayar_tagihan",
    "db_batal_retur",
    "db_bayar_tagihan",
    "db_cek_konsistensi_stok",
    "db_change_password",
    "db_check_kode_produk",
    "db_checkout",
    "db_clean_expired_point",
    "db_count_products",
    "db_create_biaya",
    "db_create_kategori",
    "db_create_member",
    "db_create_produk",
    "db_create_retur",
    "db_create_satuan",
    "db_create_setting",
    "db_create_supplier",
    "db_create_user",
    "db_csv_export",
    "db_csv_import",
    "db_csv_preview",
    "db_csv_template",
    "db_delete_backup",
    "db_delete_kategori",
    "db_delete_member",
    "db_delete_pending",
    "db_delete_point_hadiah",
    "db_delete_produk",
    "db_delete_produk_foto",
    "db_delete_promo",
    "db_delete_satuan",
    "db_delete_setting",
    "db_delete_supplier",
    "db_delete_user",
    "db_export_diagnostics",
    "db_export_laporan_csv",
    "db_factory_reset",
    "db_fifo_bangun_ulang",
    "db_fifo_layers",
    "db_fifo_periksa",
    "db_fifo_selaraskan",
    "db_find_product_by_barcode",
    "db_generate_kode_member",
    "db_generate_kode_produk",
    "db_generate_kode_promo",
    "db_generate_no_faktur",
    "db_get_active_promos",
    "db_get_all_settings",
    "db_get_app_info",
    "db_get_biaya_paginated",
    "db_get_data_paths",
    "db_get_kandidat_retur",
    "db_get_kategori_all",
    "db_get_kategori_biaya",
    "db_get_kategori_list",
    "db_get_member_by_code",
    "db_get_member_paginated",
    "db_get_metadata",
    "db_get_metode_hpp",
    "db_get_pembelian_detail",
    "db_get_pembelian_detail_by_id",
    "db_get_pembelian_paginated",
    "db_get_pembelian_summary",
    "db_get_pending_list",
    "db_get_penjualan_detail_by_id",
    "db_get_penjualan_detail_full",
    "db_get_penjualan_details",
    "db_get_penjualan_paginated",
    "db_get_penjualan_summary",
    "db_get_point_hadiah_list",
    "db_get_point_info_member",
    "db_get_point_riwayat",
    "db_get_point_setting",
    "db_get_point_stat_member",
    "db_get_product_detail_for_bonus",
    "db_get_product_stok",
    "db_get_product_units",
    "db_get_product_units_for_purchase",
    "db_get_products_paginated",
    "db_get_produk_detail",
    "db_get_promo_detail",
    "db_get_promos",
    "db_get_retur_detail",
    "db_get_retur_paginated",
    "db_get_saldo_point_aktif",
    "db_get_satuan_all",
    "db_get_setting_by_id",
    "db_get_stok_list",
    "db_get_stok_menipis",
    "db_get_supplier_paginated",
    "db_get_tagihan",
    "db_get_tagihan_detail",
    "db_get_today_stats",
    "db_get_top_products",
    "db_get_users",
    "db_import_foto_produk",
    "db_import_legacy_db",
    "db_import_legacy_preview",
    "db_insert_pembelian",
    "db_inspect_backup",
    "db_integrity_check",
    "db_kartu_stok",
    "db_label_rows",
    "db_laporan_fifo",
    "db_laporan_laba_kotor",
    "db_laporan_laba_rugi",
    "db_laporan_penjualan",
    "db_laporan_penjualan_detail",
    "db_list_backups",
    "db_load_pending",
    "db_login_user",
    "db_mutasi_stok",
    "db_open_logs_dir",
    "db_preview_point_diskon",
    "db_query_cek_harga",
    "db_query_products",
    "db_recover_admin_password",
    "db_recovery_key_status",
    "db_redeem_point_diskon",
    "db_regenerate_recovery_key",
    "db_reset_user_password",
    "db_restore_backup",
    "db_riwayat_harga",
    "db_rollback_point_penjualan",
    "db_save_logo_toko",
    "db_save_pending",
    "db_save_point_hadiah",
    "db_save_point_setting",
    "db_save_produk_foto",
    "db_save_promo",
    "db_search_member",
    "db_search_produk_pembelian",
    "db_search_produk_promo",
    "db_search_supplier",
    "db_set_metadata",
    "db_set_metode_hpp",
    "db_set_produk_active",
    "db_set_promo_active",
    "db_set_stok_minimum",
    "db_set_user_active",
    "db_setup_initialize",
    "db_setup_status",
    "db_stok_opname",
    "db_tambah_point_penjualan",
    "db_tukar_point_hadiah",
    "db_update_biaya",
    "db_update_harga_satuan",
    "db_update_kategori",
    "db_update_member",
    "db_update_pembelian",
    "db_update_penjualan",
    "db_update_produk",
    "db_update_satuan",
    "db_update_setting",
    "db_update_supplier",
    "db_update_user",
    "db_void_biaya",
    "db_void_pembelian",
    "db_void_penjualan",
    "get_dashboard",
    "get_system_printers",
    "open_customer_display",
    "open_data_folder",
    "open_windows_bluetooth",
    "print_bluetooth",
    "print_invoice",
    "print_raw_bytes",
    "print_struk",
};

// The check goes from the table to the list: a row whose name is not listed fails, while a listed
// name that has no row is not noticed here.
TEST(CommandTable, EveryRowIsAKnownCommandAndNoneIsRegisteredTwice) {
  // A set keeps equal names once, so the count also fails when a name is typed into the list
  // twice. Adding or removing a command means changing this number along with the list.
  ASSERT_EQ(kKnownNames.size(), 186u);
  std::set<std::string> seen;
  for (const CommandRow& row : command_table()) {
    // Turned into a std::string because the set's default comparison looks up its own key type
    // only.
    EXPECT_TRUE(kKnownNames.contains(std::string(row.name))) << row.name;
    // insert answers false in second when the name is already there, which is how the second of
    // two rows with one name is caught.
    EXPECT_TRUE(seen.insert(std::string(row.name)).second) << "registered twice: " << row.name;
    EXPECT_NE(row.handler, nullptr) << row.name;
  }
}

// Gives a row exactly one expected pool, decided by name: Inline for app_restart, Blocking for the
// names in the set, and Worker for the rest.
TEST(CommandTable, OnlyTheRestartRunsInlineAndHeavyWorkUsesTheBlockingPool) {
  // Has to agree with the table in both directions for registered commands. A row on the blocking
  // pool that is not named here fails, and so does a row named here that runs elsewhere. For
  // example, db_csv_import must be Blocking, while db_csv_preview is not in the set and must be
  // Worker.
  const std::set<std::string> blocking = {"db_change_password",     "db_create_user",
                                          "db_delete_user",         "db_get_users",
                                          "db_login_user",          "db_recover_admin_password",
                                          "db_recovery_key_status", "db_regenerate_recovery_key",
                                          "db_reset_user_password", "db_set_user_active",
                                          "db_setup_initialize",    "db_setup_status",
                                          "db_update_user",         "db_backup_pack",
                                          "db_inspect_backup",      "db_restore_backup",
                                          "db_csv_import",          "db_csv_export",
                                          "db_export_laporan_csv"};
  for (const CommandRow& row : command_table()) {
    std::string name(row.name);
    if (name == "app_restart") {
      EXPECT_EQ(row.pool, Pool::Inline);
    } else {
      // Worker is the expectation for a name that is not in the set, so a new command passes
      // without a change here as long as it stays on that pool.
      EXPECT_EQ(row.pool, blocking.contains(name) ? Pool::Blocking : Pool::Worker) << name;
    }
  }
}

// ticket_for is a path into the command's answer, and actor_key is a path into its arguments. With
// "/user/id", the answer {"user": {"id": 2}} yields a ticket for user 2; with "/data/actor_id",
// the acting user is read from inside the data record.
TEST(CommandTable, SignInRowsIssueTicketsAndTheUserIdCommandsNameTheirActingUser) {
  // Postings whose record carries the acting user.
  const std::set<std::string> record_actor = {"db_checkout", "db_update_penjualan", "db_create_retur"};
  for (const CommandRow& row : command_table()) {
    std::string name(row.name);
    // The two commands that sign a user in answer in different shapes: the login has the id at the
    // top level, the first setup has it inside user. A path that missed the id would leave the
    // page without a ticket for its new session.
    if (name == "db_login_user")
      EXPECT_EQ(row.ticket_for, "/id");
    else if (name == "db_setup_initialize")
      EXPECT_EQ(row.ticket_for, "/user/id");
    else
      EXPECT_TRUE(row.ticket_for.empty()) << name;
    // Only the own password change ends the caller's ticket and hands a new one.
    EXPECT_EQ(row.renews_actor_ticket, name == "db_change_password") << name;
    // These two names are not in record_actor, so the three cases below do not overlap and their
    // order does not matter.
    bool by_user_id = name == "db_change_password" || name == "get_dashboard";
    // Worked through: get_dashboard expects "/userId", db_checkout expects "/data/actor_id", and
    // db_void_penjualan falls through to "/actorId".
    std::string_view expected = by_user_id ? "/userId" : record_actor.contains(name) ? "/data/actor_id" : "/actorId";
    // The dispatcher compares the user found at this path with the caller's ticket, so a wrong
    // path would leave the user that the command really acts for unchecked. Commands whose
    // arguments name no actor are held to "/actorId" as well, so a command that puts its actor
    // elsewhere must be added to one of the cases above.
    EXPECT_EQ(row.actor_key, expected) << name;
  }
}

}  // namespace
}  // namespace orven::app
