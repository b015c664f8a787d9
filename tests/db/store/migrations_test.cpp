/*
 * Runs the schema steps on real files and checks the result as text: tables, indexes, columns,
 * seed rows, log lines and error messages. at_version brings a file to an older version, a test
 * plants rows or obstacles there, and run_migrations then takes it to version 10 or fails with a
 * message. Between those two stands the safety copy, written before the first step, so the tests
 * look at the backup folder, the version and the data together. A failed step must undo itself and
 * leave the steps before it in place.
 */
#include "db/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The target of the step messages. A test creates its LogCapture after at_version when it wants
// the messages of the run itself and not those of the preparation.
constexpr const char* kMigrationsLog = "pos_desktop_lib::db::migrations";

// Every named index of a file at version 10.

const std::vector<std::string> kIndexesAtV10 = {
    "audit_harga_jual_id_produk_id_satuan_index",
    "idx_audit_harga_beli",
    "idx_audit_hb_produk_satuan_waktu",
    "idx_audit_log_created",
    "idx_audit_log_tabel_ref",
    "idx_bk_batch",
    "idx_bk_detail",
    "idx_bk_penjualan",
    "idx_br_retur",
    "idx_fifo_lookup",
    "idx_fifo_pembelian",
    "idx_kategori_nama_nc",
    "idx_kategori_nama_nocase",
    "idx_member_kode",
    "idx_member_kode_nc",
    "idx_pembayaran_kredit_ref",
    "idx_pembelian_created",
    "idx_pembelian_detail_pembelian",
    "idx_pembelian_detail_sync",
    "idx_pembelian_status",
    "idx_pembelian_sync",
    "idx_pembelian_tgl",
    "idx_pengeluaran_tanggal",
    "idx_penjualan_created",
    "idx_penjualan_detail_local_id",
    "idx_penjualan_detail_penjualan",
    "idx_penjualan_detail_produk",
    "idx_penjualan_kredit",
    "idx_penjualan_local_id",
    "idx_penjualan_member",
    "idx_penjualan_status",
    "idx_penjualan_status_created",
    "idx_penjualan_sync",
    "idx_penjualan_tgl",
    "idx_penjualan_user",
    "idx_point_log_expired",
    "idx_point_log_member_tipe",
    "idx_point_log_penjualan",
    "idx_produk_kode",
    "idx_produk_kode_nc",
    "idx_produk_nama",
    "idx_promo_bonuses_id_produk",
    "idx_promo_bonuses_id_satuan",
    "idx_promo_bonuses_rule_id",
    "idx_promo_rules_id_produk",
    "idx_promo_rules_id_satuan",
    "idx_promo_rules_promo_id",
    "idx_promos_kode_nc",
    "idx_ps_kode",
    "idx_ps_kode_nc",
    "idx_ps_produk",
    "idx_retur_detail_retur",
    "idx_retur_penjualan_nota",
    "idx_retur_penjualan_tgl",
    "idx_retur_penjualan_tgl_d",
    "idx_satuan_nama_nc",
    "idx_satuan_nama_nocase",
    "idx_stok_keluar_produk",
    "idx_stok_keluar_ref",
    "idx_stok_masuk_produk",
    "idx_stok_masuk_ref",
    "idx_supplier_nama_nc",
    "idx_users_email",
    "idx_users_username",
};

// The tables of version ten, with the one kept beside the numbered steps
// (actor_ticket_nonce).
const std::vector<std::string> kTablesAtV10 = {
    "actor_ticket_nonce",
    "app_secret",
    "audit_harga_beli",
    "audit_harga_jual",
    "audit_log",
    "data_produk",
    "data_produk_satuan",
    "data_satuan",
    "kategori",
    "member",
    "pembayaran_kredit",
    "pembelian",
    "pembelian_detail",
    "pengeluaran",
    "penjualan",
    "penjualan_detail",
    "penjualan_draft",
    "penjualan_pending",
    "point_hadiah",
    "point_log",
    "point_setting",
    "promo_bonuses",
    "promo_rules",
    "promos",
    "retur_penjualan",
    "retur_penjualan_detail",
    "setting",
    "stok_batch_fifo",
    "stok_batch_keluar",
    "stok_batch_retur",
    "stok_keluar",
    "stok_masuk",
    "supplier",
    "sync_metadata",
    "users",
};

// Every row of a query, its columns as text joined by "|" (NULL as "NULL").
std::vector<std::string> texts(Db& db, const std::string& sql) {
  // Uses the SQLite calls directly because the wrapper's typed reads refuse another storage class,
  // while sqlite3_column_text turns any value into text. That lets one expectation mix numbers and
  // text, such as "1|PCS|1".
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw DbError(db.error_text(), SQLITE_ERROR);
  }
  std::vector<std::string> out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c > 0) row += "|";
      // SQLite returns a null pointer for NULL and a valid pointer for empty text, so the two stay
      // distinct in the joined row.
      const unsigned char* v = sqlite3_column_text(stmt, c);
      row += v ? reinterpret_cast<const char*>(v) : "NULL";
    }
    out.push_back(row);
  }
  sqlite3_finalize(stmt);
  return out;
}

// For a query with one integer answer. An answer with no value throws here, so a mistaken query
// ends the test instead of counting as zero.
std::int64_t number(Db& db, const std::string& sql) { return db.query_uncached(sql).first_int64().value(); }

// "name TYPE notnull default" for every column of a table, in order.
std::vector<std::string> columns(Db& db, const std::string& table) {
  // The default is SQLite's stored expression, not its value: a text default keeps its quotes, as
  // in "status TEXT 1 'selesai'". A column declared DEFAULT NULL shows NULL, one without a default
  // shows "-". The notnull flag reflects a written NOT NULL, which is why primary keys can show 0.
  // The name notnull is quoted because it is also an SQL keyword.
  std::vector<std::string> out;
  auto q = db.query_uncached("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?1) ORDER BY cid");
  q.bind_all(table);
  while (q.step()) {
    out.push_back(q.text(0) + " " + q.text(1) + " " + std::to_string(q.int64(2)) + " " + q.opt_text(3).value_or("-"));
  }
  return out;
}

// Made beside the schema steps by the derived data at every start.
const std::vector<std::string> kDerivedTables = {"cari_produk",
                                                 "cari_produk_teks",
                                                 "cari_produk_teks_config",
                                                 "cari_produk_teks_data",
                                                 "cari_produk_teks_idx",
                                                 "cari_produk_kata",
                                                 "cari_produk_jeda",
                                                 "cari_produk_geser",
                                                 "cari_produk_antrian",
                                                 "total_terjual_produk",
                                                 "penjualan_harian",
                                                 "penjualan_harian_harga",
                                                 "penjualan_harian_tahan",
                                                 "penjualan_harian_tahan_hari",
                                                 "produk_satuan_kembar",
                                                 "urut_harga_produk",
                                                 "daftar_produk_jeda",
                                                 "sisa_fifo_produk",
                                                 "sisa_fifo_jeda",
                                                 "mutasi_stok_produk",
                                                 "mutasi_stok_jeda",
                                                 "dasbor_bulan",
                                                 "dasbor_hari",
                                                 "dasbor_jeda"};
// The indexes that belong to the same derived data. A new derived table or index has to be entered
// in one of these two lists, or the comparison with the version 10 names fails on the extra name.
const std::vector<std::string> kDerivedIndexes = {
    "idx_cari_produk_urut",          "idx_cari_produk_tempat",        "idx_cari_produk_kunci",
    "idx_penjualan_nomor_hari",      "idx_retur_nomor_hari",          "idx_produk_aktif_kategori",
    "idx_produk_aktif_kode",         "idx_produk_aktif_nama",         "idx_produk_aktif_nama_nc",
    "idx_produk_aktif_stok",         "idx_ps_produk_konversi",        "idx_stok_keluar_hari",
    "idx_stok_keluar_kartu",         "idx_stok_masuk_hari",           "idx_stok_masuk_kartu",
    "idx_total_terjual_produk_urut", "idx_urut_harga_produk",         "idx_urut_harga_produk_aktif",
    "penjualan_harian_baris_ganjil", "penjualan_harian_harga_ganjil", "penjualan_harian_status_ganjil",
    "penjualan_harian_total_ganjil",
};

// The names the ten schema steps made, without the derived data's.
std::vector<std::string> schema_names(std::vector<std::string> names) {
  // Removal keeps the order of the remaining names, so a sorted input stays sorted and can be
  // compared element by element with the lists above. One function serves tables and indexes
  // because a name is dropped if it stands in either list.
  std::erase_if(names, [](const std::string& n) {
    return std::find(kDerivedTables.begin(), kDerivedTables.end(), n) != kDerivedTables.end() ||
           std::find(kDerivedIndexes.begin(), kDerivedIndexes.end(), n) != kDerivedIndexes.end();
  });
  return names;
}

std::vector<std::string> table_names(Db& db) {
  // Names starting with sqlite_ are SQLite's own, such as the table behind AUTOINCREMENT. The sort
  // is by bytes, which the expected lists have to follow: promo_rules comes before promos because
  // the underscore is lower than the letter s.
  return texts(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

std::vector<std::string> index_names(Db& db) {
  // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have no SQL text, so this
  // condition leaves the ones created by name.
  return texts(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name");
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  // A folder that does not exist gives the same empty list as an empty one. Tests that care about
  // the difference check fs::exists themselves.
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// "<prefix>YYYYMMDD-HHMMSS.db"
bool is_copy_name(const std::string& name, const std::string& prefix) {
  // The 18 is 15 characters of stamp plus 3 of ".db". With the prefix "pre-migrate-v4-", itself 15
  // long, a valid name has 33 characters, as in pre-migrate-v4-20250102-030405.db. Checking the
  // length first keeps the indexing and substr below in range.
  if (name.size() != prefix.size() + 18 || name.rfind(prefix, 0) != 0) return false;
  std::string stamp = name.substr(prefix.size());
  for (std::size_t i = 0; i < 15; ++i) {
    // Index 8 is the dash between date and time; the other fourteen places must be digits. The
    // cast matters because isdigit is undefined for negative char values.
    if (i == 8 ? stamp[i] != '-' : !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
  }
  return stamp.substr(15) == ".db";
}

// Holds one open connection to pos.db for the whole test, the same one the steps run on. A test
// that wants an older file calls at_version first and then plants its rows, since the tables have
// to exist in their older form.
class MigrationsTest : public ::testing::Test {
 protected:
  // Runs the steps up to target; the file then stands where an older program
  // generation left it.
  void at_version(std::int64_t target) { migrate_to(db_, target); }
  // Reads the main file alone. That is enough here because this connection stays in
  // rollback-journal mode, where a committed change is in pos.db itself; in WAL mode it could
  // still sit in a side file.
  std::string file_bytes() { return test::read_file(dir_ / "pos.db"); }

  // dir_ comes first because the other two are built from it, and db_ is closed before the folder
  // object is destroyed. backups_ is just a path: whether the folder appears is part of what the
  // tests check.
  test::TempDir dir_;
  Db db_ = Db::open(test::own_path(dir_ / "pos.db"));
  fs::path backups_ = dir_ / "backups";
};

// ---- a new file ----

TEST_F(MigrationsTest, NewFileReachesVersionTenWithEveryTableIndexAndSeedRow) {
  test::LogCapture log(dir_ / "logs");
  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_TRUE(outcome) << outcome.error();
  // A new file reads as version 0, so the ten steps 1 to 10 all apply.
  EXPECT_EQ(outcome->from_version, 0);
  EXPECT_EQ(outcome->to_version, 10);
  EXPECT_EQ(outcome->applied_count, 10);
  EXPECT_EQ(read_schema_version(db_), 10);

  // Derived names are taken out before the exact comparison and then checked on their own as a
  // subset, so a change to derived data does not hide a missing or an extra schema table.
  EXPECT_THAT(schema_names(table_names(db_)), ElementsAreArray(kTablesAtV10));
  EXPECT_EQ(schema_names(table_names(db_)).size(), 35u);
  EXPECT_THAT(schema_names(index_names(db_)), ElementsAreArray(kIndexesAtV10));
  EXPECT_EQ(schema_names(index_names(db_)).size(), 64u);
  EXPECT_THAT(table_names(db_), ::testing::IsSupersetOf(kDerivedTables));
  EXPECT_THAT(index_names(db_), ::testing::IsSupersetOf(kDerivedIndexes));
  // Every trigger left after these name filters would come from the schema steps, which are
  // expected to make none. A trigger for a new kind of derived data needs its prefix added here.
  EXPECT_EQ(
      number(
          db_,
          "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name NOT LIKE 'cari_produk%' "
          "AND name NOT LIKE 'penjualan_harian%' AND name NOT LIKE 'daftar_produk%' "
          "AND name NOT LIKE 'sisa_fifo_produk%' AND name NOT LIKE 'mutasi_stok_produk%' AND name NOT LIKE 'dasbor%'"),
      0);

  // The seed unit has id 1, and later tests rely on it: they insert units from id 2 upwards and
  // use id 1 in product rows without creating it.
  EXPECT_THAT(texts(db_, "SELECT id_satuan, nama_satuan, urutan FROM data_satuan"), ElementsAre("1|PCS|1"));
  EXPECT_THAT(texts(db_,
                    "SELECT id, is_active, nominal_per_point, allow_diskon, nilai_per_point, min_redeem_diskon, "
                    "allow_hadiah, min_redeem_hadiah, expired_hari, point_saat_diskon FROM point_setting"),
              ElementsAre("1|1|10000|1|100|10|1|50|365|1"));
  EXPECT_THAT(texts(db_, "SELECT id, key, value, updated_at IS NOT NULL FROM sync_metadata ORDER BY id"),
              ElementsAre("1|last_sync_timestamp|0|1", "2|device_id||1"));
  for (const char* table : {"users", "setting", "app_secret", "audit_log", "member", "data_produk", "penjualan",
                            "stok_masuk", "stok_batch_fifo", "pembelian", "promos", "point_log"}) {
    EXPECT_EQ(number(db_, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }

  // No data yet, so no safety copy and no backup folder.
  EXPECT_FALSE(fs::exists(backups_));

  // Even in a new file the first step creates these tables in their older form and then adds eight
  // columns, each with its own line. With one line for each of the ten steps that makes 18
  // messages, in this order.
  std::vector<std::string> expected = {
      "v1: kolom ditambahkan: member.total_point",
      "v1: kolom ditambahkan: member.total_point_earned",
      "v1: kolom ditambahkan: member.total_point_used",
      "v1: kolom ditambahkan: penjualan.point_didapat",
      "v1: kolom ditambahkan: penjualan.point_digunakan",
      "v1: kolom ditambahkan: penjualan.potongan_point",
      "v1: kolom ditambahkan: point_log.is_synced",
      "v1: kolom ditambahkan: point_log.server_id",
      "Migrasi skema v1 (baseline) diterapkan",
      "Migrasi skema v2 (constraints_index_audit_log) diterapkan",
      "Migrasi skema v3 (users_username_app_secret) diterapkan",
      "Migrasi skema v4 (transaksi_status_void) diterapkan",
      "Migrasi skema v5 (laporan_hpp_snapshot_biaya) diterapkan",
      "Migrasi skema v6 (nocase_index) diterapkan",
      "Migrasi skema v7 (retur_penjualan) diterapkan",
      "Migrasi skema v8 (kredit_piutang_hutang) diterapkan",
      "Migrasi skema v9 (hpp_fifo_batch) diterapkan",
      "Migrasi skema v10 (indeks_tanggal) diterapkan",
  };
  EXPECT_THAT(log.messages(kMigrationsLog), ElementsAreArray(expected));
}

TEST_F(MigrationsTest, ColumnsStandInTheOrderOfANewFile) {
  // std::nullopt means no backup folder is given, so the run makes no safety copy.
  ASSERT_TRUE(run_migrations(db_, std::nullopt));
  struct Case {
    std::string table;
    std::vector<std::string> columns;
  };
  // SQLite appends an added column at the end, so the order tells which step brought it. In
  // penjualan the point columns follow updated_at, then come status and the void columns, and
  // kredit and jatuh_tempo stand last. Moving a column into the original CREATE TABLE would change
  // this order for new files and make them differ from upgraded ones.
  const Case cases[] = {
      {"penjualan",
       {"id_penjualan TEXT 0 -",
        "id_member INTEGER 0 -",
        "total_item INTEGER 1 -",
        "total_harga INTEGER 1 -",
        "diskon INTEGER 0 0",
        "bayar INTEGER 0 0",
        "diterima INTEGER 0 0",
        "id_user INTEGER 1 1",
        "is_synced INTEGER 0 0",
        "synced_at TEXT 0 -",
        "device_id TEXT 0 -",
        "local_id TEXT 0 -",
        "created_at TEXT 0 datetime('now')",
        "updated_at TEXT 0 datetime('now')",
        "point_didapat INTEGER 1 0",
        "point_digunakan INTEGER 1 0",
        "potongan_point INTEGER 1 0",
        "status TEXT 1 'selesai'",
        "voided_at TEXT 0 -",
        "void_reason TEXT 0 -",
        "voided_by INTEGER 0 -",
        "kredit INTEGER 1 0",
        "jatuh_tempo TEXT 0 -"}},
      {"penjualan_detail",
       {"id_penjualan_detail INTEGER 0 -", "id_penjualan TEXT 1 -", "id_produk INTEGER 1 -", "id_satuan INTEGER 1 -",
        "harga_jual INTEGER 1 -", "jumlah INTEGER 1 -", "diskon INTEGER 0 0", "subtotal INTEGER 1 -",
        "created_at TEXT 0 datetime('now')", "updated_at TEXT 0 datetime('now')", "synced_at TEXT 0 -",
        "device_id TEXT 0 -", "is_synced INTEGER 0 0", "local_id TEXT 0 -", "konversi_copy INTEGER 0 -",
        "harga_beli_copy INTEGER 0 -", "hpp_estimasi INTEGER 1 0", "is_bonus INTEGER 1 0", "hpp_fifo INTEGER 0 -"}},
      {"member",
       {"id_member INTEGER 0 -", "kode_member TEXT 0 -", "nama TEXT 0 -", "alamat TEXT 0 -", "telepon TEXT 0 -",
        "created_at TEXT 0 datetime('now')", "updated_at TEXT 0 datetime('now')", "total_point INTEGER 1 0",
        "total_point_earned INTEGER 1 0", "total_point_used INTEGER 1 0"}},
      {"pembelian",
       {"id_pembelian INTEGER 0 -", "id_supplier INTEGER 1 -", "total_item INTEGER 1 -", "total_harga INTEGER 1 -",
        "no_faktur TEXT 1 -", "diskon INTEGER 1 0", "bayar INTEGER 1 0", "created_at TEXT 0 datetime('now')",
        "updated_at TEXT 0 datetime('now')", "synced_at TEXT 0 NULL", "device_id TEXT 0 NULL", "is_synced INTEGER 1 0",
        "status TEXT 1 'selesai'", "voided_at TEXT 0 -", "void_reason TEXT 0 -", "voided_by INTEGER 0 -",
        "jatuh_tempo TEXT 0 -"}},
      {"pengeluaran",
       {"id_pengeluaran INTEGER 0 -", "deskripsi TEXT 1 -", "nominal INTEGER 1 -", "created_at TEXT 0 datetime('now')",
        "updated_at TEXT 0 datetime('now')", "tanggal TEXT 0 -", "kategori TEXT 1 'Lain-lain'", "id_user INTEGER 0 -",
        "status TEXT 1 'aktif'", "void_reason TEXT 0 -", "voided_at TEXT 0 -", "voided_by INTEGER 0 -"}},
      {"users",
       {"id INTEGER 0 -", "name TEXT 1 -", "email TEXT 1 -", "email_verified_at TEXT 0 -", "password TEXT 1 -",
        "foto TEXT 0 -", "level INTEGER 1 0", "is_active INTEGER 1 1", "last_login_at TEXT 0 -",
        "last_login_ip TEXT 0 -", "two_factor_secret TEXT 0 -", "two_factor_recovery_codes TEXT 0 -",
        "remember_token TEXT 0 -", "current_team_id INTEGER 0 -", "profile_photo_path TEXT 0 -", "created_at TEXT 0 -",
        "updated_at TEXT 0 -", "username TEXT 0 -"}},
      {"setting",
       {"id_setting INTEGER 0 -", "id_cabang INTEGER 0 -", "nama_perusahaan TEXT 1 -", "alamat TEXT 0 -",
        "telepon TEXT 1 -", "lebar_kertas INTEGER 1 58", "tipe_nota INTEGER 1 -", "printer_struk TEXT 0 -",
        "format_struk TEXT 0 '2baris'", "printer_invoice TEXT 0 -", "printer_laporan TEXT 0 -",
        "printer_bluetooth TEXT 0 NULL", "path_logo TEXT 1 -", "path_kartu_member TEXT 1 -", "created_at DATETIME 0 -",
        "updated_at DATETIME 0 -"}},
      {"point_log",
       {"id INTEGER 0 -", "id_member INTEGER 1 -", "id_penjualan TEXT 0 -", "tipe TEXT 1 -", "jumlah_point INTEGER 1 -",
        "saldo_sebelum INTEGER 1 0", "saldo_sesudah INTEGER 1 0", "keterangan TEXT 0 -", "jenis_redeem TEXT 0 -",
        "id_hadiah INTEGER 0 -", "expired_at TEXT 0 -", "created_at TEXT 0 datetime('now')",
        "updated_at TEXT 0 datetime('now')", "is_synced INTEGER 1 0", "server_id INTEGER 0 -"}},
      {"retur_penjualan",
       {"id_retur INTEGER 0 -", "no_retur TEXT 1 -", "id_penjualan TEXT 1 -", "total_refund INTEGER 1 0",
        "total_hpp INTEGER 1 0", "alasan TEXT 0 -", "id_user INTEGER 1 -", "status TEXT 1 'selesai'",
        "batal_reason TEXT 0 -", "batal_at TEXT 0 -", "batal_by INTEGER 0 -", "created_at TEXT 0 -",
        "updated_at TEXT 0 -", "total_hpp_fifo INTEGER 0 -"}},
      {"stok_batch_fifo",
       {"id INTEGER 0 -", "id_produk INTEGER 1 -", "id_satuan INTEGER 0 -", "id_pembelian_detail INTEGER 0 -",
        "tanggal_masuk TEXT 1 -", "jumlah_awal INTEGER 1 -", "jumlah_sisa INTEGER 1 -", "nilai_awal INTEGER 1 -",
        "nilai_sisa INTEGER 1 -", "sumber TEXT 1 'pembelian'", "keterangan TEXT 0 -", "user_id INTEGER 0 -",
        "created_at TEXT 0 -", "updated_at TEXT 0 -"}},
      {"penjualan_pending",
       {"id INTEGER 0 -", "kode_draft TEXT 1 -", "cart_json TEXT 1 -", "nama_member TEXT 0 ''", "catatan TEXT 0 ''",
        "total REAL 0 0", "created_at TEXT 0 datetime('now','localtime')"}},
  };
  for (const auto& c : cases) EXPECT_THAT(columns(db_, c.table), ElementsAreArray(c.columns)) << c.table;
}

TEST_F(MigrationsTest, KeysAndChecksOfVersionTenHold) {
  ASSERT_TRUE(run_migrations(db_, std::nullopt));
  struct Case {
    const char* what;
    const char* sql;
    const char* refusal;  // nullptr: accepted
  };
  // The cases share one database and depend on their order. The refused e-mail c@x was stored by
  // the accepted case before it, and the refused member code ABC likewise. In a refused case with
  // two statements the first one stays, because exec runs outside a transaction here. The unit pcs
  // collides with the seeded PCS.
  const Case cases[] = {
      {"unit differing only in case", "INSERT INTO data_satuan (nama_satuan) VALUES ('pcs')",
       "UNIQUE constraint failed: data_satuan.nama_satuan"},
      {"category differing only in case",
       "INSERT INTO kategori (nama_kategori) VALUES ('Umum'); INSERT INTO kategori (nama_kategori) VALUES ('UMUM')",
       "UNIQUE constraint failed: kategori.nama_kategori"},
      {"user names differing only in case",
       "INSERT INTO users (name, email, password, username) VALUES ('a', 'a@x', 'h', 'kasir1');"
       "INSERT INTO users (name, email, password, username) VALUES ('b', 'b@x', 'h', 'KASIR1')",
       "UNIQUE constraint failed: users.username"},
      {"users without user name",
       "INSERT INTO users (name, email, password) VALUES ('c', 'c@x', 'h');"
       "INSERT INTO users (name, email, password) VALUES ('d', 'd@x', 'h')",
       nullptr},
      {"same e-mail", "INSERT INTO users (name, email, password) VALUES ('e', 'c@x', 'h')",
       "UNIQUE constraint failed: users.email"},
      {"member codes differing in case, and members without code",
       "INSERT INTO member (kode_member) VALUES ('ABC'); INSERT INTO member (kode_member) VALUES ('abc');"
       "INSERT INTO member (kode_member) VALUES (NULL); INSERT INTO member (kode_member) VALUES (NULL)",
       nullptr},
      {"same member code", "INSERT INTO member (kode_member) VALUES ('ABC')",
       "UNIQUE constraint failed: member.kode_member"},
      {"promotion kind", "INSERT INTO promos (kode, nama, tipe) VALUES ('P1', 'x', 'gratis')",
       "CHECK constraint failed: tipe IN ('buy_get','diskon')"},
      {"rule discount kind",
       "INSERT INTO promos (kode, nama) VALUES ('P2', 'x');"
       "INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty, tipe_diskon) "
       "VALUES (last_insert_rowid(), 1, 1, 1, 'gratis')",
       "CHECK constraint failed: tipe_diskon IN ('none','persen','nominal')"},
      {"ledger entry without redemption kind",
       "INSERT INTO point_log (id_member, tipe, jumlah_point, jenis_redeem) VALUES (1, 'kredit', 5, NULL)", nullptr},
      {"ledger redemption kind",
       "INSERT INTO point_log (id_member, tipe, jumlah_point, jenis_redeem) VALUES (1, 'debit', 5, 'tunai')",
       "CHECK constraint failed: jenis_redeem IN ('diskon','hadiah') OR jenis_redeem IS NULL"},
      {"ledger entry kind", "INSERT INTO point_log (id_member, tipe, jumlah_point) VALUES (1, 'lain', 5)",
       "CHECK constraint failed: tipe IN ('kredit','debit')"},
      {"purchase invoice numbers differing in case",
       "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur) VALUES (1, 1, 1, 'A-1');"
       "INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur) VALUES (1, 1, 1, 'a-1')",
       nullptr},
  };
  for (const auto& c : cases) {
    if (c.refusal) {
      try {
        db_.exec(c.sql);
        ADD_FAILURE() << c.what << ": accepted";
      } catch (const DbError& e) {
        // The whole text is compared, so a CHECK refusal also pins the wording of its expression
        // in the schema; rewriting an equivalent condition would change the message.
        EXPECT_EQ(std::string(e.what()), c.refusal) << c.what;
      }
    } else {
      EXPECT_NO_THROW(db_.exec(c.sql)) << c.what;
    }
  }

  // Paper width is declared INTEGER but holds text.
  db_.exec(
      "INSERT INTO setting (nama_perusahaan, telepon, lebar_kertas, tipe_nota, path_logo, path_kartu_member) "
      "VALUES ('Toko', '1', '80mm', 'thermal', '', '')");
  // INTEGER in SQLite is an affinity and not a strict type: text that does not look like a number,
  // such as 80mm, is stored as text. Code that reads this column as an integer would therefore
  // meet text.
  EXPECT_THAT(texts(db_, "SELECT typeof(lebar_kertas), lebar_kertas, tipe_nota FROM setting"),
              ElementsAre("text|80mm|thermal"));
}

TEST_F(MigrationsTest, DeletesCascadeWhereTheSchemaSaysSo) {
  ASSERT_TRUE(run_migrations(db_, std::nullopt));
  // Each branch of the schema gets a parent with children: product 1 has two units, unit 2 is
  // shared with product 2, INV-1 is a plain sale, and INV-2 has a return. last_insert_rowid gives
  // the id of the return inserted just before, so its line hangs on that return.
  db_.exec(R"(
    INSERT INTO data_produk (id_produk, kode_produk, nama_produk) VALUES (1, 'P1', 'Gula');
    INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'BOX');
    INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi) VALUES (1, 1, 1), (1, 2, 12);
    INSERT INTO data_produk (id_produk, kode_produk, nama_produk) VALUES (2, 'P2', 'Teh');
    INSERT INTO data_produk_satuan (id_produk, id_satuan) VALUES (2, 2);
    INSERT INTO penjualan (id_penjualan, total_item, total_harga) VALUES ('INV-1', 1, 10), ('INV-2', 1, 10);
    INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal)
      VALUES ('INV-1', 1, 1, 10, 1, 10), ('INV-2', 1, 1, 10, 1, 10);
    INSERT INTO retur_penjualan (no_retur, id_penjualan, id_user) VALUES ('RTR-1', 'INV-2', 1);
    INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal)
      VALUES (last_insert_rowid(), 1, 1, 1, 10, 10);
    INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur) VALUES (1, 1, 1, 5, 'F1');
    INSERT INTO pembelian_detail (id_pembelian, id_produk, konversi_copy, harga_copy, id_satuan, harga_beli,
      jumlah, subtotal) VALUES (1, 1, 1, 5, 1, 5, 1, 5);
    INSERT INTO promos (id, kode, nama) VALUES (1, 'PRM-1', 'Promo');
    INSERT INTO promo_rules (id, promo_id, id_produk, id_satuan, beli_qty) VALUES (1, 1, 1, 1, 2);
    INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty) VALUES (1, 1, 1, 1);
  )");

  // The delete is accepted although sale, purchase and promotion lines name product 1, so those
  // lines do not block it. Its own unit rows go with it.
  db_.exec("DELETE FROM data_produk WHERE id_produk = 1");
  EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM data_produk_satuan WHERE id_produk = 1"), 0);
  // Product 1's row for this unit went with the delete above, so product 2 alone is now holding
  // it.
  EXPECT_THROW(db_.exec("DELETE FROM data_satuan WHERE id_satuan = 2"), DbError);  // product 2 uses it

  db_.exec("DELETE FROM penjualan WHERE id_penjualan = 'INV-1'");
  EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM penjualan_detail WHERE id_penjualan = 'INV-1'"), 0);
  try {
    db_.exec("DELETE FROM penjualan WHERE id_penjualan = 'INV-2'");  // a return refers to it
    ADD_FAILURE();
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
  }
  // The lines of a return go with their return, in contrast to a sale, which is held back by a
  // return that names it.
  db_.exec("DELETE FROM retur_penjualan");
  EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM retur_penjualan_detail"), 0);

  db_.exec("DELETE FROM pembelian");
  EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM pembelian_detail"), 0);
  db_.exec("DELETE FROM promos");
  // Two levels of cascade: the rule goes with its promotion, and the bonus goes with the rule.
  // Counts cannot be negative, so a sum of 0 means both tables are empty.
  EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM promo_rules") + number(db_, "SELECT COUNT(*) FROM promo_bonuses"), 0);
}

TEST_F(MigrationsTest, DateFiltersUseTheExpressionIndexes) {
  ASSERT_TRUE(run_migrations(db_, std::nullopt));
  test::carry_planner_statistics(db_);
  auto plan = [&](const std::string& sql) {
    std::string all;
    // EXPLAIN QUERY PLAN describes the plan without running the query. Its last column names the
    // index used, so searching the joined rows for that name is enough.
    for (const auto& row : texts(db_, "EXPLAIN QUERY PLAN " + sql)) all += row + "\n";
    return all;
  };
  // SQLite uses an index on an expression when the query writes the same expression; the alias pj
  // makes no difference. A filter written in another form, say with a modifier inside DATE, would
  // not match it and could scan the table.
  EXPECT_THAT(plan("SELECT COUNT(*) FROM penjualan pj WHERE DATE(pj.created_at) BETWEEN '2025-01-01' AND "
                   "'2025-01-31'"),
              HasSubstr("idx_penjualan_tgl"));
  EXPECT_THAT(plan("SELECT COUNT(*) FROM pembelian WHERE DATE(created_at) BETWEEN '2025-01-01' AND '2025-01-31'"),
              HasSubstr("idx_pembelian_tgl"));
  EXPECT_THAT(plan("SELECT COUNT(*) FROM retur_penjualan WHERE DATE(created_at) BETWEEN '2025-01-01' AND "
                   "'2025-01-31'"),
              HasSubstr("idx_retur_penjualan_tgl_d"));
}

// ---- versions the runner does not touch ----

TEST_F(MigrationsTest, AFileAtVersionTenRunsNothingAndWritesNothing) {
  at_version(10);
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula')");
  // Taken after the insert, so that this change is part of the state to compare with.
  std::string before = file_bytes();

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->from_version, 10);
  EXPECT_EQ(outcome->to_version, 10);
  EXPECT_EQ(outcome->applied_count, 0);
  // In this journal mode the file header holds a counter that moves with each transaction that
  // changes the file. Equal bytes therefore rule out even a rewrite that ends with the same
  // content.
  EXPECT_EQ(file_bytes(), before);
  EXPECT_FALSE(fs::exists(backups_));
}

TEST_F(MigrationsTest, AVersionTenFileGainsTheTicketTableAndKeepsItsVersion) {
  // A file the earlier program brought to version ten.
  at_version(10);
  // Removes the one table that is kept outside the numbered steps while the version stays at 10,
  // so the version alone cannot tell the runner that something is missing.
  db_.exec("DROP TABLE actor_ticket_nonce");
  ASSERT_THAT(table_names(db_), ::testing::Not(::testing::Contains("actor_ticket_nonce")));

  ASSERT_TRUE(run_migrations(db_, test::own_path(backups_)));
  EXPECT_THAT(table_names(db_), ::testing::Contains("actor_ticket_nonce"));
  EXPECT_EQ(read_schema_version(db_), 10);
  std::string once = file_bytes();
  ASSERT_TRUE(run_migrations(db_, test::own_path(backups_)));
  // The second run finds the table and must not write again, otherwise each start would change the
  // file.
  EXPECT_EQ(file_bytes(), once);
  EXPECT_FALSE(fs::exists(backups_)) << "no safety copy: no numbered step ran";
}

TEST_F(MigrationsTest, AFileFromANewerProgramIsRefusedAndLeftUnchanged) {
  at_version(10);
  // One above the newest known step is enough to be refused. The inserted row shows that a file
  // with real data is left alone too.
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula'); PRAGMA user_version = 11;");
  std::string before = file_bytes();

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "Database ini dibuat oleh versi aplikasi yang lebih baru (skema v11, aplikasi ini hanya mengenal v10). "
            "Perbarui aplikasi sebelum membuka data ini.");
  // The version is tested before anything is written, so a file from a newer program can still be
  // opened by that program exactly as it was.
  EXPECT_EQ(file_bytes(), before);
  EXPECT_FALSE(fs::exists(backups_));
}

TEST_F(MigrationsTest, ANegativeVersionCountsAsOlderThanEveryStep) {
  // The version in an SQLite file is a signed number, so -1 is possible. It is below every step,
  // so all ten run, and the outcome reports the -1 as found.
  db_.exec("PRAGMA user_version = -1");
  auto outcome = run_migrations(db_, std::nullopt);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->from_version, -1);
  EXPECT_EQ(outcome->to_version, 10);
  EXPECT_EQ(outcome->applied_count, 10);
}

// ---- the safety copy ----

TEST_F(MigrationsTest, ASafetyCopyNamedWithTheOldVersionIsWrittenBeforeTheStepsRun) {
  at_version(4);
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula')");
  test::LogCapture log(dir_ / "logs");

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->from_version, 4);
  EXPECT_EQ(outcome->to_version, 10);
  // Steps 5 to 10 make six; the four already applied are not repeated.
  EXPECT_EQ(outcome->applied_count, 6);

  auto names = files_in(backups_);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(is_copy_name(names[0], "pre-migrate-v4-")) << names[0];
  // Opened read-only so that looking at the copy cannot alter it.
  Db copy = Db::open_read_only(test::own_path(backups_ / names[0]));
  // The copy still has version 4 and the row planted above, so it was taken before step 5 and can
  // serve as the state to go back to.
  EXPECT_EQ(read_schema_version(copy), 4);
  EXPECT_THAT(texts(copy, "SELECT kode_produk FROM data_produk"), ElementsAre("P1"));

  auto messages = log.messages(kMigrationsLog);
  ASSERT_FALSE(messages.empty());
  // The copy's line comes first, ahead of the steps, which shows the order in which things were
  // done. The log capture began after at_version, so the lines of steps 1 to 4 are not in it.
  EXPECT_EQ(messages[0], "Cadangan pre-migrate dibuat: " + path_text(backups_ / names[0]));
  EXPECT_EQ(messages.size(), 7u);  // the copy and six steps
}

TEST_F(MigrationsTest, ASafetyCopyGoesIntoAFolderWhosePathHoldsAQuote) {
  at_version(1);
  // The parent folder does not exist either, so the run has to create two levels. A path placed
  // unescaped in SQL text would end at the first quote, and the copy would fail or go elsewhere.
  fs::path folder = dir_ / "data toko 'lama'" / "backups";
  ASSERT_TRUE(run_migrations(db_, test::own_path(folder)));
  auto names = files_in(folder);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_THAT(names[0], StartsWith("pre-migrate-v1-"));
  Db copy = Db::open_read_only(test::own_path(folder / names[0]));
  EXPECT_EQ(read_schema_version(copy), 1);
}

// Local time as the copy names it, some seconds from now.
std::string stamp_in(int seconds) {
  // The same layout that is_copy_name checks: 15 characters, for instance 20250102-030405, which
  // fit in the buffer with their terminator. Local time is used because the copy's name uses it.
  std::time_t t = std::time(nullptr) + seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

TEST_F(MigrationsTest, AnExistingCopyOfTheSameNameStopsTheRunBeforeAnyStep) {
  at_version(3);
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula')");
  fs::create_directories(backups_);
  // Occupy every name the run could pick in the next minutes with a database
  // file.
  {
    // The names are taken by copies of a real database and not by empty files, so the collision is
    // one with something worth keeping.
    Db other = Db::open(test::own_path(dir_ / "lain.db"));
    other.exec("CREATE TABLE t (x)");
  }
  // The run picks its name from the clock, and the test cannot know which second that will be. So
  // 181 stamps are taken, from one second back to 179 seconds ahead, each counted from the time at
  // which it is made.
  for (int s = -1; s < 180; ++s) fs::copy_file(dir_ / "lain.db", backups_ / ("pre-migrate-v3-" + stamp_in(s) + ".db"));

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error(),
              StartsWith("Gagal membuat cadangan sebelum migrasi (" + path_text(backups_) + "/pre-migrate-v3-"));
  // The middle part is SQLite's wording for a copy whose target exists. The existing file is not
  // overwritten, and the run does not go on without a copy.
  EXPECT_THAT(outcome.error(),
              ::testing::EndsWith(".db): output file already exists. Migrasi dibatalkan agar data aman."));
  // Still at version 3: a run that cannot make its copy must not apply a single step.
  EXPECT_EQ(read_schema_version(db_), 3);
}

TEST_F(MigrationsTest, ACopyCutOffHalfwayLeavesNoFileUnderABackupName) {
  at_version(4);
  db_.exec("CREATE TABLE isi (x BLOB)");
  // 200 blobs of 4096 bytes come to 819,200 bytes, about three times the limit of 262,144 bytes
  // set below, so the copy is sure to hit it. They are written before the limit is lowered, since
  // the live file would meet it as well.
  for (int i = 0; i < 200; ++i) db_.query("INSERT INTO isi VALUES (randomblob(4096))").run();
  // The copy runs into a limit on file size halfway, as into a full disk:
  // the writes past it fail (the limit's signal ignored) and the copy stops.
  auto outcome = [&] {
    struct sigaction ignore = {};
    struct sigaction before = {};
    // By default this signal ends the process. Ignored, it lets the write past the limit fail with
    // an error that SQLite can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    // Just the soft limit is lowered. The hard one stays as it was, so the old value can be
    // restored afterwards without special rights.
    limit.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    auto result = run_migrations(db_, test::own_path(backups_));
    // The limit goes back before the signal's old action does, so no write can exceed the limit
    // while the default action would end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);
    return result;
  }();
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error(), StartsWith("Gagal membuat cadangan sebelum migrasi ("));
  // The copy is not left behind under its backup name or a temporary one, so nobody can mistake
  // half a file for a usable backup.
  EXPECT_THAT(files_in(backups_), ElementsAre()) << "an unfinished copy is removed";
  EXPECT_EQ(read_schema_version(db_), 4);

  // What a killed start left behind goes at the next start; other files stay.
  test::write_file(backups_ / ".orven-a1B2c3", "setengah");
  test::write_file(backups_ / ".orven-a1B2c3-journal", "jurnal");
  test::write_file(backups_ / "orven-backup-20260101-080000.db", "cadangan lain");
  ASSERT_TRUE(run_migrations(db_, test::own_path(backups_)));
  auto names = files_in(backups_);
  // Two remain: the other backup and the new safety copy. files_in sorts, so the name starting
  // with o comes before the one starting with p.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "orven-backup-20260101-080000.db");
  EXPECT_TRUE(is_copy_name(names[1], "pre-migrate-v4-")) << names[1];
  // Readable and writable by the owner alone: the copy holds the shop's whole database, so other
  // accounts on the machine get no access to it.
  EXPECT_EQ(fs::status(backups_ / names[1]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MigrationsTest, ABackupFolderThatCannotBeMadeStopsTheRunBeforeAnyStep) {
  at_version(3);
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula')");
  // A plain file stands where the parent folder should be, so creating backups below it must fail
  // whatever the rights of the user are.
  test::write_file(dir_ / "berkas", "bukan folder");

  auto outcome = run_migrations(db_, test::own_path(dir_ / "berkas" / "backups"));
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error(),
              StartsWith("Gagal membuat folder backup " + path_text(dir_ / "berkas" / "backups") + ": "));
  // The folder is made before the copy and the copy before the steps, so a failure here leaves the
  // schema where it was.
  EXPECT_EQ(read_schema_version(db_), 3);
}

TEST_F(MigrationsTest, WithoutABackupFolderNoCopyIsWritten) {
  at_version(4);
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula')");
  ASSERT_TRUE(run_migrations(db_, std::nullopt));
  // Listing the whole folder shows that no copy went to some default place, and that the run left
  // no journal or WAL file while the connection is still open.
  EXPECT_THAT(files_in(dir_.path()), ElementsAre("pos.db"));
}

// ---- a file made by an earlier generation of the program ----

TEST_F(MigrationsTest, AVersionZeroFileKeepsItsTablesAndRowsAndGainsTheMissingColumns) {
  // The tables as an earlier generation created them, before the nine added columns.
  db_.exec(R"(
    CREATE TABLE data_produk (id_produk INTEGER PRIMARY KEY AUTOINCREMENT, id_kategori INTEGER,
      kode_produk TEXT NOT NULL UNIQUE, nama_produk TEXT NOT NULL, stok_dasar INTEGER NOT NULL DEFAULT 0,
      merk TEXT, foto TEXT, created_at TEXT, updated_at TEXT);
    CREATE TABLE member (id_member INTEGER PRIMARY KEY AUTOINCREMENT, kode_member TEXT, nama TEXT, alamat TEXT,
      telepon TEXT, created_at TEXT, updated_at TEXT);
    CREATE TABLE penjualan (id_penjualan TEXT PRIMARY KEY, id_member INTEGER, total_item INTEGER NOT NULL,
      total_harga INTEGER NOT NULL, diskon INTEGER DEFAULT 0, bayar INTEGER DEFAULT 0, diterima INTEGER DEFAULT 0,
      id_user INTEGER NOT NULL DEFAULT 1, is_synced INTEGER DEFAULT 0, synced_at TEXT, device_id TEXT,
      local_id TEXT, created_at TEXT, updated_at TEXT);
    CREATE TABLE point_log (id INTEGER PRIMARY KEY AUTOINCREMENT, id_member INTEGER NOT NULL, id_penjualan TEXT,
      tipe TEXT NOT NULL, jumlah_point INTEGER NOT NULL, saldo_sebelum INTEGER NOT NULL DEFAULT 0,
      saldo_sesudah INTEGER NOT NULL DEFAULT 0, keterangan TEXT, jenis_redeem TEXT, id_hadiah INTEGER,
      expired_at TEXT, created_at TEXT, updated_at TEXT);
    CREATE TABLE data_satuan (id_satuan INTEGER PRIMARY KEY AUTOINCREMENT, nama_satuan TEXT NOT NULL UNIQUE,
      urutan INTEGER, created_at TEXT, updated_at TEXT);
    CREATE TABLE point_setting (id INTEGER PRIMARY KEY, is_active INTEGER NOT NULL DEFAULT 1,
      nominal_per_point INTEGER NOT NULL DEFAULT 10000, allow_diskon INTEGER NOT NULL DEFAULT 1,
      nilai_per_point INTEGER NOT NULL DEFAULT 100, min_redeem_diskon INTEGER NOT NULL DEFAULT 10,
      allow_hadiah INTEGER NOT NULL DEFAULT 1, min_redeem_hadiah INTEGER NOT NULL DEFAULT 50,
      expired_hari INTEGER NOT NULL DEFAULT 365, point_saat_diskon INTEGER NOT NULL DEFAULT 1,
      created_at TEXT, updated_at TEXT);
    CREATE TABLE sync_metadata (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT,
      updated_at TEXT);
    INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula');
    INSERT INTO member (kode_member, nama) VALUES ('M1', 'Budi');
    INSERT INTO data_satuan (id_satuan, nama_satuan, urutan) VALUES (1, 'BUAH', 3);
    INSERT INTO point_setting (id, nominal_per_point) VALUES (1, 5000);
    INSERT INTO sync_metadata (key, value) VALUES ('device_id', 'kasir-depan');
  )");
  test::LogCapture log(dir_ / "logs");

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_TRUE(outcome) << outcome.error();
  // A new file also reads as version 0. This one differs in already holding tables, and that is
  // why a safety copy is expected below, where a new file gets none.
  EXPECT_EQ(outcome->from_version, 0);
  EXPECT_EQ(outcome->applied_count, 10);
  auto names = files_in(backups_);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_THAT(names[0], StartsWith("pre-migrate-v0-"));

  // is_active did not exist in the old table. The added column brings its default of 1, so old
  // products stay active.
  EXPECT_THAT(texts(db_, "SELECT kode_produk, is_active FROM data_produk"), ElementsAre("P1|1"));
  EXPECT_THAT(texts(db_, "SELECT kode_member, total_point, total_point_earned, total_point_used FROM member"),
              ElementsAre("M1|0|0|0"));
  // The seed rows are added just where they are missing: unit 1 keeps the name BUAH and its order
  // 3 instead of turning into PCS, and the point settings keep their 5000.
  EXPECT_THAT(texts(db_, "SELECT id_satuan, nama_satuan, urutan FROM data_satuan"), ElementsAre("1|BUAH|3"));
  EXPECT_EQ(number(db_, "SELECT nominal_per_point FROM point_setting WHERE id = 1"), 5000);
  // Ordered by id: device_id was there already with its value, and last_sync_timestamp was added
  // after it. A new file has the two the other way round.
  EXPECT_THAT(texts(db_, "SELECT key, value FROM sync_metadata ORDER BY id"),
              ElementsAre("device_id|kasir-depan", "last_sync_timestamp|0"));
  // The old definition without its CHECK stays.
  EXPECT_NO_THROW(db_.exec("INSERT INTO point_log (id_member, tipe, jumlah_point) VALUES (1, 'lain', 1)"));

  auto messages = log.messages(kMigrationsLog);
  std::vector<std::string> added;
  for (const auto& m : messages) {
    // 23 is the length of the prefix with its trailing space, so what remains is table.column.
    if (m.rfind("v1: kolom ditambahkan: ", 0) == 0) added.push_back(m.substr(23));
  }
  // Nine columns here against eight in a new file. The extra one is data_produk.is_active, which a
  // new file already gets when the table is created.
  EXPECT_THAT(added, ElementsAre("data_produk.is_active", "member.total_point", "member.total_point_earned",
                                 "member.total_point_used", "penjualan.point_didapat", "penjualan.point_digunakan",
                                 "penjualan.potongan_point", "point_log.is_synced", "point_log.server_id"));
}

// ---- data changes of the steps ----

TEST_F(MigrationsTest, StepTwoRenamesDuplicateMemberCodesUnitsAndCategories) {
  at_version(1);
  // The fixed old updated_at makes any touched row visible. A01 stands on members 1, 2 and 5: the
  // lowest id keeps it, and the others become A01-dup1 and A01-dup2. The blank code of member 3
  // becomes NULL, because several members without a code are allowed while equal codes are not.
  db_.exec(R"(
    INSERT INTO member (id_member, kode_member, updated_at) VALUES
      (1, 'A01', '2020-01-01 00:00:00'), (2, 'A01', '2020-01-01 00:00:00'), (3, ' ', '2020-01-01 00:00:00'),
      (4, NULL, '2020-01-01 00:00:00'), (5, 'A01', '2020-01-01 00:00:00'), (6, 'a01', '2020-01-01 00:00:00');
    INSERT INTO data_satuan (id_satuan, nama_satuan, updated_at) VALUES
      (7, 'pcs', '2020-01-01 00:00:00'), (8, 'Box', '2020-01-01 00:00:00');
    UPDATE data_satuan SET updated_at = '2020-01-01 00:00:00' WHERE id_satuan = 1;
    INSERT INTO kategori (id_kategori, nama_kategori, updated_at) VALUES
      (1, 'Makanan', '2020-01-01 00:00:00'), (2, 'MAKANAN', '2020-01-01 00:00:00'),
      (3, 'makanan', '2020-01-01 00:00:00'), (4, 'Minuman', '2020-01-01 00:00:00');
  )");
  ASSERT_TRUE(run_migrations(db_, test::own_path(backups_)));

  // Exact comparison for member codes: a01 is not a duplicate of A01; updated_at stays.
  EXPECT_THAT(texts(db_, "SELECT id_member, kode_member, updated_at FROM member ORDER BY id_member"),
              ElementsAre("1|A01|2020-01-01 00:00:00", "2|A01-dup1|2020-01-01 00:00:00", "3|NULL|2020-01-01 00:00:00",
                          "4|NULL|2020-01-01 00:00:00", "5|A01-dup2|2020-01-01 00:00:00", "6|a01|2020-01-01 00:00:00"));
  // Names compare without case; renamed rows keep their ids and get a new updated_at.
  EXPECT_THAT(texts(db_,
                    "SELECT id_satuan, nama_satuan, updated_at = '2020-01-01 00:00:00' FROM data_satuan "
                    "ORDER BY id_satuan"),
              ElementsAre("1|PCS|1", "7|pcs-dup1|0", "8|Box|1"));
  // Three spellings form one group. Row 1 keeps its name, and rows 2 and 3 get dup1 and dup2
  // behind their own spelling, so the text the user typed is still recognisable. Minuman stands
  // alone and is not touched.
  EXPECT_THAT(texts(db_,
                    "SELECT id_kategori, nama_kategori, updated_at = '2020-01-01 00:00:00' FROM kategori "
                    "ORDER BY id_kategori"),
              ElementsAre("1|Makanan|1", "2|MAKANAN-dup1|0", "3|makanan-dup2|0", "4|Minuman|1"));
  EXPECT_EQ(number(db_, "SELECT COUNT(*) FROM sqlite_temp_master"), 0);  // work tables dropped
}

TEST_F(MigrationsTest, StepTwoFailsWhenARenamedCodeIsTakenAndLeavesTheFileAtVersionOne) {
  at_version(1);
  // Member 2 would be renamed to A01-dup1, which member 3 already holds. The step does not look
  // for a free suffix, so the unique rule on the code refuses the result.
  db_.exec(R"(
    INSERT INTO member (id_member, kode_member) VALUES (1, 'A01'), (2, 'A01'), (3, 'A01-dup1'), (4, '  ');
  )");
  test::LogCapture log(dir_ / "logs");

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "Migrasi v2 (constraints_index_audit_log) gagal: UNIQUE constraint failed: member.kode_member");
  EXPECT_EQ(read_schema_version(db_), 1);
  // The whole step is undone, the blank code included.
  EXPECT_THAT(texts(db_, "SELECT kode_member FROM member ORDER BY id_member"),
              ElementsAre("A01", "A01", "A01-dup1", "  "));
  // audit_log belongs to the same step, so its absence shows that table creation is undone
  // together with the data changes.
  EXPECT_THAT(table_names(db_), ::testing::Not(::testing::Contains("audit_log")));
  EXPECT_EQ(files_in(backups_).size(), 1u);  // the copy was taken before the step
  // The line saying that a step was applied must not appear for a step that was rolled back.
  for (const auto& m : log.messages(kMigrationsLog)) EXPECT_THAT(m, ::testing::Not(HasSubstr("diterapkan")));
}

TEST_F(MigrationsTest, StepFourFillsTheConversionOfOldSaleLines) {
  at_version(3);
  db_.exec(R"(
    INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'BOX'), (3, 'LUSIN');
    INSERT INTO data_produk (id_produk, kode_produk, nama_produk) VALUES (1, 'P1', 'Gula'), (2, 'P2', 'Teh');
    INSERT INTO data_produk_satuan (id, id_produk, id_satuan, konversi) VALUES
      (1, 1, 1, 1), (2, 1, 2, 12), (3, 1, 2, 24), (4, 2, 1, NULL);
    INSERT INTO penjualan (id_penjualan, total_item, total_harga) VALUES ('INV-1', 4, 100);
    INSERT INTO penjualan_detail (id_penjualan_detail, id_penjualan, id_produk, id_satuan, harga_jual, jumlah,
      subtotal) VALUES
      (1, 'INV-1', 1, 2, 10, 1, 10),
      (2, 'INV-1', 1, 3, 10, 1, 10),
      (3, 'INV-1', 2, 1, 10, 1, 10),
      (4, 'INV-1', 1, 1, 10, 1, 10);
    INSERT INTO pembelian (id_supplier, total_item, total_harga, no_faktur) VALUES (1, 1, 10, 'F-1');
  )");
  ASSERT_TRUE(run_migrations(db_, test::own_path(backups_)));
  // First unit row of the product and unit; 1 when the unit is gone or has no conversion.
  EXPECT_THAT(texts(db_, "SELECT konversi_copy FROM penjualan_detail ORDER BY id_penjualan_detail"),
              ElementsAre("12", "1", "1", "1"));
  // Sales and purchases from before the step count as completed, because the added status column
  // has that default.
  EXPECT_THAT(texts(db_, "SELECT status FROM penjualan"), ElementsAre("selesai"));
  EXPECT_THAT(texts(db_, "SELECT status FROM pembelian"), ElementsAre("selesai"));
}

TEST_F(MigrationsTest, StepFiveFillsTheBuyingPriceSnapshotOfOldSaleLines) {
  at_version(4);
  // The February sale of unit 1 comes after changes 1, 2 and 3 and before change 4. Changes 2 and
  // 3 share one time, so the higher id, 3, decides, and its price of 1250.6 is rounded to 1251.
  // Unit 9 exists by name but has no row for product 1, and product 2 has a row without a price.
  db_.exec(R"(
    INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (2, 'BOX'), (9, 'HILANG');
    INSERT INTO data_produk (id_produk, kode_produk, nama_produk) VALUES (1, 'P1', 'Gula'), (2, 'P2', 'Teh');
    INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli) VALUES (1, 1, 900), (1, 2, 10000),
      (2, 1, NULL);
    INSERT INTO audit_harga_beli (id, id_produk, id_satuan, harga_lama, harga_baru, created_at) VALUES
      (1, 1, 1, 800, 1000, '2024-01-01 08:00:00'),
      (2, 1, 1, 1000, 1200.4, '2024-02-01 08:00:00'),
      (3, 1, 1, 1200, 1250.6, '2024-02-01 08:00:00'),
      (4, 1, 1, 1250, 1500, '2024-03-01 08:00:00'),
      (5, 1, 2, 9000, 9999, '2024-02-01 08:00:00');
    INSERT INTO penjualan (id_penjualan, total_item, total_harga, created_at) VALUES
      ('INV-FEB', 1, 1, '2024-02-15 10:00:00'),
      ('INV-DES', 1, 1, '2023-12-31 10:00:00'),
      ('INV-MAR', 1, 1, '2024-03-01 08:00:00');
    INSERT INTO penjualan_detail (id_penjualan_detail, id_penjualan, id_produk, id_satuan, harga_jual, jumlah,
      subtotal) VALUES
      (1, 'INV-FEB', 1, 1, 1, 1, 1),
      (2, 'INV-DES', 1, 1, 1, 1, 1),
      (3, 'INV-MAR', 1, 1, 1, 1, 1),
      (4, 'INV-FEB', 1, 2, 1, 1, 1),
      (5, 'INV-FEB', 1, 9, 1, 1, 1),
      (6, 'INV-FEB', 2, 1, 1, 1, 1);
    INSERT INTO pengeluaran (id_pengeluaran, deskripsi, nominal, created_at) VALUES
      (1, 'Listrik', 50000, '2024-05-06 07:08:09'), (2, 'Air', 20000, NULL);
  )");
  ASSERT_TRUE(run_migrations(db_, test::own_path(backups_)));

  // hpp_estimasi is 1 in each row, marking these prices as filled in afterwards and not recorded
  // at the sale. is_bonus is 0, since old lines are not bonus lines.
  EXPECT_THAT(texts(db_,
                    "SELECT harga_beli_copy, hpp_estimasi, is_bonus FROM penjualan_detail "
                    "ORDER BY id_penjualan_detail"),
              ElementsAre("1251|1|0",  // newest change not later than the sale; the higher id wins a tie
                          "900|1|0",   // sold before any change: the unit's current price
                          "1500|1|0",  // a change at the very time of the sale counts
                          "9999|1|0",  // history of the unit sold, not of another unit
                          "0|1|0",     // unit gone, no history
                          "0|1|0"));   // unit without a buying price
  // The expense without created_at gets the local date of the migration instead. The query works
  // out the same expression, so the test needs no fixed date; the second column makes sure that a
  // NULL is not hidden.
  EXPECT_THAT(texts(db_,
                    "SELECT tanggal = COALESCE(DATE(created_at), DATE('now','localtime')), tanggal IS NOT NULL, "
                    "kategori, status FROM pengeluaran ORDER BY id_pengeluaran"),
              ElementsAre("1|1|Lain-lain|aktif", "1|1|Lain-lain|aktif"));
  // The date part of created_at is taken over as it stands, without the time.
  EXPECT_THAT(texts(db_, "SELECT tanggal FROM pengeluaran WHERE id_pengeluaran = 1"), ElementsAre("2024-05-06"));
}

TEST_F(MigrationsTest, AFailingStepUndoesOnlyItselfAndTheNextStartGoesOnFromThere) {
  at_version(4);
  // The planted retur_penjualan has the name that step 7 wants but none of its columns. Steps 5
  // and 6 do not need that table and succeed, so the failure falls in the middle of the run.
  db_.exec(R"(
    INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('P1', 'Gula');
    INSERT INTO pengeluaran (deskripsi, nominal, created_at) VALUES ('Listrik', 50000, '2024-05-06 07:08:09');
    CREATE TABLE retur_penjualan (nomor TEXT);
  )");

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Migrasi v7 (retur_penjualan) gagal: no such column: id_penjualan");
  // Each step commits together with its own version number, so the file stands at 6, the last step
  // that succeeded, and not at the 4 it started from.
  EXPECT_EQ(read_schema_version(db_), 6);
  EXPECT_THAT(texts(db_, "SELECT tanggal FROM pengeluaran"), ElementsAre("2024-05-06"));  // step 5 stays
  EXPECT_THAT(index_names(db_), ::testing::Contains("idx_produk_kode_nc"));               // step 6 stays
  EXPECT_THAT(table_names(db_), ::testing::Not(::testing::Contains("retur_penjualan_detail")));

  // Takes the obstacle away and nothing else; the same connection is then used for the next run,
  // so it must not have been left inside a transaction.
  db_.exec("DROP TABLE retur_penjualan");
  outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->from_version, 6);
  // Steps 7 to 10 make four. Steps 5 and 6 are not run a second time.
  EXPECT_EQ(outcome->applied_count, 4);
  auto names = files_in(backups_);
  // Each run that has steps to do makes its own copy, named after the version it found. The failed
  // run's copy at version 4 stays beside the new one at version 6.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_THAT(names[0], StartsWith("pre-migrate-v4-"));
  EXPECT_THAT(names[1], StartsWith("pre-migrate-v6-"));
}

TEST_F(MigrationsTest, StepNineFailingInItsRebuildFailsWithTheRebuildsTextAndLeavesNoFifoTables) {
  at_version(8);
  // The column qty takes the word lima as text, since integer affinity does not refuse it. The
  // rebuild inside step 9 reads the quantity as an integer, and the typed read stops there, so its
  // message appears behind the step's prefix.
  db_.exec(R"(
    INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (1, 'P1', 'Gula', 5);
    INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal)
      VALUES (1, 1, 'lima', 'stok_awal', 'P1', '2024-01-01 08:00:00');
  )");

  auto outcome = run_migrations(db_, test::own_path(backups_));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Migrasi v9 (hpp_fifo_batch) gagal: Invalid column type Text at index: 3, name: qty");
  EXPECT_EQ(read_schema_version(db_), 8);
  // The step had to create these tables before its rebuild could fill them. A failure in the
  // rebuild must take them away again, so the script and the rebuild have to share one
  // transaction.
  for (const char* table : {"stok_batch_fifo", "stok_batch_keluar", "stok_batch_retur"}) {
    EXPECT_THAT(table_names(db_), ::testing::Not(::testing::Contains(table)));
  }
  // At version 8 is_bonus is the last column; step 9 adds hpp_fifo behind it. Finding is_bonus
  // last shows that the added column was undone too.
  EXPECT_THAT(columns(db_, "penjualan_detail").back(), StartsWith("is_bonus "));
}

TEST_F(MigrationsTest, StepNineFailingInItsScriptLeavesNoFifoTables) {
  at_version(8);
  // Adds a column that step 9 itself adds, so its script fails on the duplicate name. The test
  // above fails later, in the rebuild; together they cover both halves of the step.
  db_.exec("ALTER TABLE retur_penjualan ADD COLUMN total_hpp_fifo INTEGER");

  auto outcome = run_migrations(db_, std::nullopt);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Migrasi v9 (hpp_fifo_batch) gagal: duplicate column name: total_hpp_fifo");
  // The version remains 8, so a later start tries step 9 again from its beginning instead of
  // treating it as done.
  EXPECT_EQ(read_schema_version(db_), 8);
  EXPECT_THAT(table_names(db_), ::testing::Not(::testing::Contains("stok_batch_fifo")));
  EXPECT_THAT(columns(db_, "penjualan_detail").back(), StartsWith("is_bonus "));
}

}  // namespace
}  // namespace orven::db
