// One file of rows, brought in by both roads of the real program: the
// restore of a backup and the import of the online edition's database give
// it the same verdict. A refused file changes nothing in the shop; after an
// accepted one every list, the counter's search and a sale answer.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/actor_ticket.h"
#include "db/store/database.h"
#include "test_support/intake_shop.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::Program;

constexpr const char* kIntakeImportRefused =
    "Gagal mengimpor tabel '{}': baris {} kolom '{}' {}. Rapikan data di sumber (mis. duplikat) lalu coba "
    "lagi — tidak ada yang berubah.";
constexpr const char* kIntakeRestoreRefused =
    "Gagal memulihkan tabel '{}': baris {} kolom '{}' {}. Backup ini tidak dipakai — tidak ada yang berubah.";
constexpr const char* kIntakeHidden = "tidak boleh berisi karakter kontrol";
constexpr const char* kIntakePastBound = "di luar batas";
constexpr const char* kIntakeNotWhole = "bukan bilangan bulat";
constexpr const char* kIntakeTaken = "sudah dipakai";

using test::intake_answered;
using test::intake_product_data;
using test::kIntakeKopi;

std::tm intake_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// This year, from its first day to its last: the reports' longest range,
// holding today's sales.
std::pair<std::string, std::string> intake_year() {
  int year = intake_today().tm_year + 1900;
  return {fmt::format("{}-01-01", year), fmt::format("{}-12-31", year)};
}

// Makes `table` again from a respelling of its CREATE statement (in lower
// case, with other spaces, and the column `capitals` in capitals), with its
// rows, indexes and triggers.
void intake_respell_table(Db& db, const std::string& table, const std::string& capitals) {
  std::string sql =
      *db.query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1").bind_all(table).first_text();
  std::vector<std::string> attached;
  auto q = db.query(
      "SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('index', 'trigger') AND sql "
      "IS NOT NULL");
  q.bind_all(table);
  while (q.step()) attached.push_back(q.text(0));
  std::string respelled;
  for (char c : sql) {
    if (c == '\n') {
      respelled += "\n      ";
    } else {
      respelled += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  if (!capitals.empty()) {
    std::string upper;
    for (char c : capitals) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::size_t at = respelled.find(" " + capitals + " ");
    EXPECT_NE(at, std::string::npos) << respelled;
    if (at != std::string::npos) respelled.replace(at + 1, capitals.size(), upper);
  }
  std::string made = fmt::format("CREATE TABLE \"{}_baru\"{}", table, respelled.substr(respelled.find('(') - 1));
  db.exec("PRAGMA foreign_keys = OFF; PRAGMA legacy_alter_table = ON; BEGIN;");
  db.exec(made);
  db.exec("INSERT INTO " + table + "_baru SELECT * FROM " + table);
  db.exec("DROP TABLE " + table);
  db.exec("ALTER TABLE " + table + "_baru RENAME TO " + table);
  for (const std::string& object : attached) db.exec(object);
  db.exec("COMMIT; PRAGMA legacy_alter_table = OFF;");
}

// Today's first seeded sale renumbered `running` in every record that names it.
std::string intake_renumber_sale(const std::string& running) {
  return fmt::format(
      "PRAGMA foreign_keys = OFF;"
      "CREATE TEMP TABLE lama AS SELECT id_penjualan AS id, substr(id_penjualan, 1, 13) || '{0}' AS baru "
      "FROM penjualan ORDER BY rowid LIMIT 1;"
      "UPDATE penjualan_detail SET id_penjualan = (SELECT baru FROM lama) WHERE id_penjualan = (SELECT id FROM lama);"
      "UPDATE stok_batch_keluar SET id_penjualan = (SELECT baru FROM lama) WHERE id_penjualan = (SELECT id FROM lama);"
      "UPDATE retur_penjualan SET id_penjualan = (SELECT baru FROM lama) WHERE id_penjualan = (SELECT id FROM lama);"
      "UPDATE pembayaran_kredit SET id_ref = (SELECT baru FROM lama) "
      "WHERE jenis = 'piutang' AND id_ref = (SELECT id FROM lama);"
      "UPDATE stok_keluar SET no_referensi = (SELECT baru FROM lama) "
      "WHERE sumber = 'penjualan' AND no_referensi = (SELECT id FROM lama);"
      "UPDATE penjualan SET id_penjualan = (SELECT baru FROM lama) WHERE id_penjualan = (SELECT id FROM lama);"
      "DROP TABLE lama;",
      running);
}

struct IntakeRefusal {
  std::string table;
  std::string column;
  std::string reason;
  std::int64_t row = 1;
};

struct IntakeCase {
  std::string what;
  std::string edit;                                      // SQL run on a copy of the shop's backup
  std::optional<IntakeRefusal> refused;                  // none: both roads take the file
  std::int64_t product = kIntakeKopi;                    // the product the sale after it sells
  bool then_create = false;                              // a new category and product are made after it
  std::string respell = {};                              // a table made again in another spelling first
  std::string capitals = {};                             // its column then written in capitals
  std::vector<std::pair<std::string, Json>> reads = {};  // what else answers 200 after it
  std::string then_holds = {};                           // a count the shop's database then answers 1 to
  // The products whose costs the file's own records do not hold: the restore
  // keeps them as the file holds them and the FIFO check lists them (its
  // warning naming the rebuild), the import rebuilds them.
  std::vector<std::int64_t> costs_listed = {};
};

// One road of the real program, on a data folder of its own copied from the
// seeded shop.
struct IntakeRoadUnderTest {
  std::string name;
  std::string command;
  const char* refused_text;
  fs::path data;
  std::unique_ptr<Program> program;
  std::string admin;

  Db live() const { return Db::open_read_only(test::own_path(data / "pos.db")); }
  Answer call(const std::string& name, Json args) const { return program->call(name, args.dump(), admin); }
  // The Admin signs in afresh: an import brings the accounts of the file,
  // whose ticket values it does not keep.
  void sign_in_again(std::int64_t id) {
    Db db = Db::open(test::own_path(data / "pos.db"));
    admin = app::ActorTickets::load_or_create(test::own_path(data)).issue(db, id);
  }
};

// Every list, the counter's search and a sale of `product` answer 200.
void expect_intake_shop_answers(IntakeRoadUnderTest& road, std::int64_t id, std::int64_t product,
                                const std::string& kode) {
  const auto [first, last] = intake_year();
  const Json year = {{"date_start", first}, {"date_end", last}};
  const std::vector<std::pair<std::string, Json>> reads = {
      {"db_get_kategori_all", {{"search", ""}}},
      {"db_get_satuan_all", {{"search", ""}}},
      {"db_get_supplier_paginated",
       {{"page", 1}, {"limit", 50}, {"search", ""}, {"sortField", "nama"}, {"sortDir", "asc"}}},
      {"db_get_member_paginated",
       {{"page", 1}, {"limit", 50}, {"search", ""}, {"sortField", "nama"}, {"sortDir", "asc"}}},
      {"db_get_products_paginated",
       {{"page", 1}, {"limit", 50}, {"search", ""}, {"kategori", 0}, {"sortField", "nama_produk"}, {"sortDir", "asc"}}},
      {"db_get_produk_detail", {{"id", product}}},
      {"db_query_products", {{"search", ""}}},
      {"db_query_products", {{"search", "kopi"}}},
      {"db_find_product_by_barcode", {{"barcode", kode}}},
      {"db_get_stok_list", {{"actorId", id}, {"search", ""}, {"idKategori", nullptr}, {"page", 1}, {"limit", 50}}},
      {"db_get_penjualan_paginated",
       {{"page", 1}, {"limit", 50}, {"dateStart", first}, {"dateEnd", last}, {"sortDir", "desc"}}},
      {"db_get_pembelian_paginated",
       {{"page", 1}, {"limit", 50}, {"dateStart", first}, {"dateEnd", last}, {"sortDir", "desc"}, {"search", ""}}},
      {"db_laporan_penjualan", {{"actorId", id}, {"filter", year}, {"groupBy", "hari"}, {"page", 1}, {"limit", 20}}},
      {"db_laporan_fifo", {{"actorId", id}, {"dateStart", first}, {"dateEnd", last}}},
      {"db_fifo_layers", {{"actorId", id}, {"idProduk", product}}},
      {"get_dashboard",
       {{"userId", id},
        {"userName", "Budi"},
        {"month", fmt::format("{}-{:02}", intake_today().tm_year + 1900, intake_today().tm_mon + 1)}}},
      {"db_get_today_stats", Json::object()},
      {"db_get_point_stat_member", {{"idMember", 1}}},
      {"db_get_promos", {{"search", ""}, {"filterStatus", ""}}},
      {"db_get_users", {{"actorId", id}}},
      {"db_get_all_settings", Json::object()},
  };
  for (const auto& [name, args] : reads) intake_answered(road.call(name, args), name);
  intake_answered(test::post_sale(*road.program, road.admin, product, 1500, 1), "a sale");
}

TEST(IntakeRoads, TheRestoreAndTheImportGiveEachFileTheSameVerdict) {
  test::TempDir dir;
  fs::path seeded = dir / "toko";
  fs::path base = dir / "dasar.db";
  std::int64_t id = 0;
  std::int64_t dus = 0;
  std::string admin;
  {
    Program program(seeded, test::free_port());
    auto shop = test::set_up_shop(program);
    id = shop.admin_id;
    admin = shop.admin_ticket;
    dus = test::seed_intake_shop(program, admin, id);
    // Layers of the other sources: an adjustment of 5 pieces and a count
    // finding 2 more, each at the buying price.
    intake_answered(
        program.call(
            "db_adjust_stok",
            Json{
                {"actorId", id},
                {"data",
                 {{"id_produk", kIntakeKopi}, {"mode", "tambah"}, {"id_satuan", 1}, {"qty", 5}, {"alasan", "Kiriman"}}}}
                .dump(),
            admin),
        "an adjustment");
    intake_answered(program.call("db_stok_opname",
                                 Json{{"actorId", id},
                                      {"items", Json::array({{{"id_produk", kIntakeKopi}, {"stok_fisik", 23}}})},
                                      {"catatan", nullptr}}
                                     .dump(),
                                 admin),
                    "a count");
    Answer backup = program.call("db_backup_now", Json{{"actorId", id}}.dump(), admin);
    ASSERT_EQ(backup.status, 200) << backup.body;
    fs::copy_file(backup.body["path"].get<std::string>(), base);
  }
  std::vector<IntakeRoadUnderTest> roads;
  roads.push_back({"restore", "db_restore_backup", kIntakeRestoreRefused, dir / "pulih", nullptr, admin});
  roads.push_back({"import", "db_import_legacy_db", kIntakeImportRefused, dir / "impor", nullptr, admin});
  for (IntakeRoadUnderTest& road : roads) {
    fs::copy(seeded, road.data, fs::copy_options::recursive);
    road.program = std::make_unique<Program>(road.data, test::free_port());
  }
  // The place of penjualan_detail's counter among SQLite's counters.
  std::int64_t detail_counter = 0;
  {
    Db db = Db::open_read_only(test::own_path(base));
    detail_counter =
        db.query(
              "SELECT COUNT(*) FROM sqlite_sequence WHERE rowid <= (SELECT rowid FROM sqlite_sequence WHERE name = "
              "'penjualan_detail')")
            .single_int64();
  }
  // The place a row added to the point ledger takes.
  std::int64_t ledger_row = 0;
  {
    Db db = Db::open_read_only(test::own_path(base));
    ledger_row = db.query("SELECT COUNT(*) + 1 FROM point_log").single_int64();
  }
  std::vector<IntakeCase> cases = {
      {"the shop's own backup", "", std::nullopt},
      // Values the readers cannot read.
      {"a sale total with a fraction", "UPDATE penjualan SET total_harga = 10000.5",
       IntakeRefusal{"penjualan", "total_harga", kIntakeNotWhole}},
      {"a stock that is a word", "UPDATE data_produk SET stok_dasar = 'abc'",
       IntakeRefusal{"data_produk", "stok_dasar", kIntakeNotWhole}},
      {"a stock with a fraction", "UPDATE data_produk SET stok_dasar = 999.5",
       IntakeRefusal{"data_produk", "stok_dasar", kIntakeNotWhole}},
      {"a FIFO layer with a fraction left", "UPDATE stok_batch_fifo SET jumlah_sisa = 1.5",
       IntakeRefusal{"stok_batch_fifo", "jumlah_sisa", kIntakeNotWhole}},
      {"a sale line's quantity past 32 bits", "UPDATE penjualan_detail SET jumlah = 2147483648",
       IntakeRefusal{"penjualan_detail", "jumlah", kIntakeNotWhole}},
      {"a category position of 2^32", "UPDATE kategori SET urutan = 4294967296", std::nullopt},
      // Room for the next id.
      {"a counter at 2^63-1", "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'penjualan_detail'",
       IntakeRefusal{"sqlite_sequence", "seq", kIntakePastBound, detail_counter}},
      {"a sale line id at 2^63-1",
       "UPDATE penjualan_detail SET id_penjualan_detail = 9223372036854775807 "
       "WHERE rowid = (SELECT MAX(rowid) FROM penjualan_detail)",
       IntakeRefusal{"penjualan_detail", "id_penjualan_detail", kIntakePastBound, 3}},
      {"a category and a product at 2^31-1",
       "PRAGMA foreign_keys = OFF;"
       "UPDATE kategori SET id_kategori = 2147483647 WHERE id_kategori = 1;"
       "UPDATE data_produk SET id_kategori = 2147483647, id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE data_produk_satuan SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE stok_masuk SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE stok_keluar SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE stok_batch_fifo SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE penjualan_detail SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE stok_batch_keluar SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE pembelian_detail SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE retur_penjualan_detail SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE audit_harga_beli SET id_produk = 2147483647 WHERE id_produk = 1;"
       "UPDATE audit_harga_jual SET id_produk = 2147483647 WHERE id_produk = 1;",
       std::nullopt, 2147483647, true},
      // The writers' bounds.
      {"a unit price of 2^53-1", "UPDATE data_produk_satuan SET harga_jual = 9007199254740991",
       IntakeRefusal{"data_produk_satuan", "harga_jual", kIntakePastBound}},
      {"a unit price of 2^62", "UPDATE data_produk_satuan SET harga_beli = 4611686018427387904",
       IntakeRefusal{"data_produk_satuan", "harga_beli", kIntakePastBound}},
      {"a unit price one past the product writer's bound",
       "UPDATE data_produk_satuan SET harga_jual = 10000000000 WHERE konversi = 12",
       IntakeRefusal{"data_produk_satuan", "harga_jual", kIntakePastBound, 2}},
      {"a sale total past the money bound", "UPDATE penjualan SET total_harga = 9007199254740992",
       IntakeRefusal{"penjualan", "total_harga", kIntakePastBound}},
      {"point ledger rows of 5 x 10^18",
       "INSERT INTO point_log (id_member, tipe, jumlah_point) VALUES (1, 'kredit', 5000000000000000000), "
       "(1, 'kredit', 5000000000000000000)",
       IntakeRefusal{"point_log", "jumlah_point", kIntakePastBound}},
      // Today's numbers within what the number writer gives next: the sale
      // renamed with every record that names it; a cancelled return and a
      // count's movement of today beside it.
      {"today's sale numbered 2^63-1", intake_renumber_sale("9223372036854775807"),
       IntakeRefusal{"penjualan", "id_penjualan", kIntakePastBound}},
      {"today's sale numbered with twenty digits", intake_renumber_sale("18446744073709551616"),
       IntakeRefusal{"penjualan", "id_penjualan", kIntakePastBound}},
      {"today's sale numbered 2^53, one past the writer's bound", intake_renumber_sale("9007199254740992"),
       IntakeRefusal{"penjualan", "id_penjualan", kIntakePastBound}},
      {"today's sale numbered 2^53-2, so the next is the writer's last", intake_renumber_sale("9007199254740990"),
       std::nullopt},
      {"today's return numbered 2^63-1",
       "INSERT INTO retur_penjualan (no_retur, id_penjualan, total_refund, total_hpp, alasan, id_user, status, "
       "created_at, updated_at) SELECT 'RTR-' || substr(id_penjualan, 5, 9) || '9223372036854775807', id_penjualan, "
       "0, 0, 'Rusak', id_user, 'batal', created_at, created_at FROM penjualan ORDER BY rowid LIMIT 1",
       IntakeRefusal{"retur_penjualan", "no_retur", kIntakePastBound, 3}},
      {"today's count numbered with twenty digits",
       "UPDATE stok_masuk SET sumber = 'opname', no_referensi = 'OPN-' || strftime('%Y%m%d', 'now', 'localtime') "
       "|| '-99999999999999999999'",
       IntakeRefusal{"stok_masuk", "no_referensi", kIntakePastBound}},
      // Names and codes through the writers' character check.
      {"a product name with U+200B", "UPDATE data_produk SET nama_produk = 'Kopi' || char(0x200B)",
       IntakeRefusal{"data_produk", "nama_produk", kIntakeHidden}},
      {"a category name with U+202E",
       "UPDATE kategori SET nama_kategori = char(0x202E) || 'Minuman' WHERE id_kategori = 1",
       IntakeRefusal{"kategori", "nama_kategori", kIntakeHidden}},
      {"a supplier name with ESC", "UPDATE supplier SET nama = 'Sumber' || char(27) || 'Jaya'",
       IntakeRefusal{"supplier", "nama", kIntakeHidden}},
      {"a member code with U+FFFE", "UPDATE member SET kode_member = 'MBR-' || char(0xFFFE)",
       IntakeRefusal{"member", "kode_member", kIntakeHidden}},
      {"a brand with U+0007", "UPDATE data_produk SET merk = 'Kapal' || char(7)",
       IntakeRefusal{"data_produk", "merk", kIntakeHidden}},
      {"a product code of only U+200B", "UPDATE data_produk SET kode_produk = char(0x200B)",
       IntakeRefusal{"data_produk", "kode_produk", kIntakeHidden}},
      {"a product code of only spaces", "UPDATE data_produk SET kode_produk = '   '",
       IntakeRefusal{"data_produk", "kode_produk", "wajib diisi"}},
      {"a supplier's name left blank", "UPDATE supplier SET nama = ''",
       IntakeRefusal{"supplier", "nama", "wajib diisi"}},
      {"a member's name of only spaces", "UPDATE member SET nama = '   '",
       IntakeRefusal{"member", "nama", "wajib diisi"}},
      {"the shop's name with U+202E", "UPDATE setting SET nama_perusahaan = 'Toko' || char(0x202E)",
       IntakeRefusal{"setting", "nama_perusahaan", kIntakeHidden}},
      // What every writer keeps true of its rows: no quantity below zero.
      {"a product's stock of -5", "UPDATE data_produk SET stok_dasar = -5",
       IntakeRefusal{"data_produk", "stok_dasar", kIntakePastBound}},
      {"a FIFO layer with -5 left", "UPDATE stok_batch_fifo SET jumlah_sisa = -5",
       IntakeRefusal{"stok_batch_fifo", "jumlah_sisa", kIntakePastBound}},
      // What a writer keeps across a row's columns: value leaves a layer
      // with its pieces, here moved to a new layer so stock and layers agree.
      {"a spent FIFO layer that keeps 100,000,000 of value",
       "INSERT INTO stok_batch_fifo (id_produk, id_satuan, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, "
       "nilai_sisa, sumber) SELECT id_produk, id_satuan, tanggal_masuk, jumlah_sisa, jumlah_sisa, nilai_sisa, "
       "nilai_sisa, sumber FROM stok_batch_fifo ORDER BY rowid LIMIT 1;"
       "UPDATE stok_batch_fifo SET jumlah_sisa = 0, nilai_sisa = 100000000 "
       "WHERE rowid = (SELECT MIN(rowid) FROM stok_batch_fifo)",
       IntakeRefusal{"stok_batch_fifo", "nilai_sisa", kIntakePastBound}},
      // What a writer keeps across a record's rows: one base unit, each unit once.
      {"a product's second base unit", "UPDATE data_produk_satuan SET konversi = 1 WHERE konversi = 12",
       IntakeRefusal{"data_produk_satuan", "konversi", kIntakePastBound, 2}},
      {"a product's unit of measure held twice",
       "UPDATE data_produk_satuan SET id_satuan = (SELECT MIN(id_satuan) FROM data_produk_satuan) WHERE konversi = 12",
       IntakeRefusal{"data_produk_satuan", "id_satuan", kIntakeTaken, 2}},
      // What an older version or the online edition may hold and the
      // writers no longer make: a line's subtotal carrying its discount.
      // Its sale's total is what the lines ask, as it was when the sale was made.
      {"a sale line whose subtotal carries a discount of 100",
       "UPDATE penjualan_detail SET diskon = 100, subtotal = subtotal - 100;"
       "UPDATE penjualan SET total_harga = total_harga - 100 * "
       "(SELECT COUNT(*) FROM penjualan_detail d WHERE d.id_penjualan = penjualan.id_penjualan)",
       std::nullopt},
      // A sale's header as its lines and its kind ask: the cash sale of 1,500
      // paid 1,500, the sale of 3 and the credit sale of 3,000 with 1,000 down.
      {"a sale's total a rupiah below its lines", "UPDATE penjualan SET total_harga = total_harga - 1 WHERE rowid = 1",
       IntakeRefusal{"penjualan", "total_harga", kIntakePastBound}},
      {"a sale line's subtotal a rupiah past its sale's total",
       "UPDATE penjualan_detail SET subtotal = subtotal + 1 WHERE rowid = 1",
       IntakeRefusal{"penjualan", "total_harga", kIntakePastBound}},
      {"a sale of 1,500 without lines",
       "INSERT INTO penjualan (id_penjualan, total_item, total_harga, bayar, diterima, id_user, created_at, "
       "updated_at) SELECT 'INV-20260105-0001', 0, 1500, 1500, 1500, id_user, '2026-01-05 10:00:00', "
       "'2026-01-05 10:00:00' FROM penjualan WHERE rowid = 1",
       IntakeRefusal{"penjualan", "total_harga", kIntakePastBound, 4}},
      {"a sale of nothing without lines",
       "INSERT INTO penjualan (id_penjualan, total_item, total_harga, bayar, diterima, id_user, created_at, "
       "updated_at) SELECT 'INV-20260105-0001', 0, 0, 0, 0, id_user, '2026-01-05 10:00:00', "
       "'2026-01-05 10:00:00' FROM penjualan WHERE rowid = 1",
       std::nullopt},
      {"a cash sale paid a rupiah below its total", "UPDATE penjualan SET bayar = 1499 WHERE rowid = 1",
       IntakeRefusal{"penjualan", "bayar", kIntakePastBound}},
      {"a cash sale paid past its total", "UPDATE penjualan SET bayar = 2000, diterima = 2000 WHERE rowid = 1",
       std::nullopt},
      {"a credit sale whose down payment is its whole total", "UPDATE penjualan SET bayar = 3000 WHERE kredit = 1",
       IntakeRefusal{"penjualan", "bayar", kIntakePastBound, 3}},
      {"a credit sale without a down payment", "UPDATE penjualan SET bayar = 0, diterima = 0 WHERE kredit = 1",
       std::nullopt},
      // An online-edition file without the table of a record's rows leaves
      // the record with none, which no writer makes: every reader answers on it.
      {"a product without units",
       "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk) VALUES (1, 'TEH-1', 'Teh')",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {{"db_get_produk_detail", {{"id", 2}}},
        {"db_get_product_units", {{"idProduk", 2}}},
        {"db_find_product_by_barcode", {{"barcode", "TEH-1"}}},
        {"db_query_products", {{"search", "teh"}}},
        {"db_search_produk_promo", {{"search", "teh"}}},
        {"db_get_product_detail_for_bonus", {{"idProduk", 2}, {"idSatuan", 1}}},
        {"db_kartu_stok",
         {{"actorId", id}, {"idProduk", 2}, {"dateStart", intake_year().first}, {"dateEnd", intake_year().second}}},
        {"db_cek_konsistensi_stok", Json::object()}}},
      // An older unit without a conversion converts at 1 wherever it is read.
      {"a base unit without its conversion",
       "UPDATE data_produk_satuan SET konversi = NULL WHERE konversi = 1",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {{"db_get_product_units", {{"idProduk", kIntakeKopi}}}, {"db_query_cek_harga", {{"search", "kopi"}}}}},
      {"a promotion without rules",
       "INSERT INTO promos (kode, nama, tipe) VALUES ('PRM-1', 'Kosong', 'diskon')",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {{"db_get_active_promos", Json::object()}, {"db_get_promo_detail", {{"promoId", 1}}}}},
      // The online edition writes a promotion's times with a 'T', fractions
      // and a zone: the import makes them its writer's form, the restore's
      // readers read them so.
      {"a promotion whose times are in the online edition's form",
       "INSERT INTO promos (kode, nama, tipe, start_at, end_at) "
       "VALUES ('PRM-1', 'Daring', 'diskon', '2026-01-01T00:00:00.000000Z', '2099-12-31T23:59:59.000000Z')",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {{"db_get_active_promos", Json::object()}, {"db_get_promo_detail", {{"promoId", 1}}}}},
      {"a buy-get rule without bonus",
       "INSERT INTO promos (kode, nama, tipe) VALUES ('PRM-1', 'Beli Kopi', 'buy_get');"
       "INSERT INTO promo_rules (promo_id, id_produk, id_satuan, beli_qty, tipe_diskon) VALUES (1, 1, 1, 2, 'none')",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {{"db_get_active_promos", Json::object()}, {"db_get_promo_detail", {{"promoId", 1}}}}},
      {"a sale's discount of -1", "UPDATE penjualan SET diskon = -1",
       IntakeRefusal{"penjualan", "diskon", kIntakePastBound}},
      // Codes unique as their writers compare them, letter case aside.
      {"a second product whose code differs only in case",
       "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk) VALUES (1, 'kopi-1', 'Teh')",
       IntakeRefusal{"data_produk", "kode_produk", kIntakeTaken, 2}},
      {"a unit barcode that is another product's code in other letters",
       "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk) VALUES (1, 'TEH-1', 'Teh');"
       "INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi, diskon) "
       "VALUES (2, 1, 'Kopi-1', 0, 0, 1, 0)",
       IntakeRefusal{"data_produk_satuan", "kode_produk", kIntakeTaken, 3}},
      {"a second member whose code differs only in case",
       "INSERT INTO member (kode_member, nama) SELECT lower(kode_member), 'Budi' FROM member",
       IntakeRefusal{"member", "kode_member", kIntakeTaken, 2}},
      // The writers' text and contact rules, by their own checks.
      {"a supplier's address with U+202E", "UPDATE supplier SET alamat = 'Jl. ' || char(0x202E) || 'Mawar'",
       IntakeRefusal{"supplier", "alamat", kIntakeHidden}},
      {"a member's address with U+202E", "UPDATE member SET alamat = 'Jl. ' || char(0x202E) || 'Mawar'",
       IntakeRefusal{"member", "alamat", kIntakeHidden}},
      {"a supplier's phone of four digits", "UPDATE supplier SET telepon = '1234'",
       IntakeRefusal{"supplier", "telepon", "Nomor telepon harus 6–16 digit"}},
      {"a user's e-mail with U+202E", "UPDATE users SET email = 'admin' || char(0x202E) || '@toko.id'",
       IntakeRefusal{"users", "email", "Format email tidak valid"}},
      {"a reward's description with U+202E",
       "INSERT INTO point_hadiah (nama_hadiah, deskripsi, harga_point) VALUES ('Payung', 'Biru' || char(0x202E), 10)",
       IntakeRefusal{"point_hadiah", "deskripsi", kIntakeHidden}},
      {"an expense's note with U+202E",
       "INSERT INTO pengeluaran (deskripsi, nominal, tanggal) VALUES ('Listrik' || char(0x202E), 1000, '2026-01-05')",
       IntakeRefusal{"pengeluaran", "deskripsi", kIntakeHidden}},
      {"a category name past its writer's length",
       "UPDATE kategori SET nama_kategori = printf('%.101c', 'A') WHERE id_kategori = 1",
       IntakeRefusal{"kategori", "nama_kategori", "maksimal 100 karakter"}},
      // Returns within their sale (3 pieces sold, two returns of 1 each): the
      // pieces of a product and unit taken back by the active returns
      // together, and a returned product one of the sale's regular lines.
      {"a return of 50 pieces on a sale of 3",
       "UPDATE retur_penjualan_detail SET jumlah = 50, subtotal = 75000 "
       "WHERE rowid = (SELECT MIN(rowid) FROM retur_penjualan_detail)",
       IntakeRefusal{"retur_penjualan_detail", "jumlah", kIntakePastBound}},
      {"a return refunding 250,000 of a sale of 4,500",
       "UPDATE retur_penjualan SET total_refund = 250000 WHERE rowid = (SELECT MIN(rowid) FROM retur_penjualan)",
       IntakeRefusal{"retur_penjualan", "total_refund", kIntakePastBound}},
      {"two returns that pass the sale only together",
       "UPDATE retur_penjualan_detail SET jumlah = 3 WHERE rowid = (SELECT MAX(rowid) FROM retur_penjualan_detail)",
       IntakeRefusal{"retur_penjualan_detail", "jumlah", kIntakePastBound, 2}},
      // Its stock-in stays at one piece.
      {"two returns taking back every piece sold",
       "UPDATE retur_penjualan_detail SET jumlah = 2 WHERE rowid = (SELECT MAX(rowid) FROM retur_penjualan_detail)",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {},
       {},
       {kIntakeKopi}},
      {"a return of a product the sale did not sell",
       "INSERT INTO data_produk (id_kategori, kode_produk, nama_produk) VALUES (1, 'TEH-1', 'Teh');"
       "INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, harga_jual, konversi, diskon) "
       "VALUES (2, 1, 1000, 1500, 1, 0);"
       "UPDATE retur_penjualan_detail SET id_produk = 2 WHERE rowid = (SELECT MIN(rowid) FROM retur_penjualan_detail)",
       IntakeRefusal{"retur_penjualan_detail", "id_produk", kIntakePastBound}},
      {"a return of a line that is a bonus",
       "UPDATE penjualan_detail SET is_bonus = 1 WHERE id_penjualan = (SELECT id_penjualan FROM retur_penjualan)",
       IntakeRefusal{"retur_penjualan_detail", "id_produk", kIntakePastBound}},
      // Payments within their bill: a purchase of 10,000 paid nothing (1,000
      // paid since) and a credit sale of 3,000 with 1,000 down (500 paid since).
      {"a receivable payment of 50,000 on a bill of 2,000",
       "UPDATE pembayaran_kredit SET jumlah = 50000 WHERE jenis = 'piutang'",
       IntakeRefusal{"pembayaran_kredit", "jumlah", kIntakePastBound, 2}},
      {"a payables payment 40,000 past its bill", "UPDATE pembayaran_kredit SET jumlah = 50000 WHERE jenis = 'hutang'",
       IntakeRefusal{"pembayaran_kredit", "jumlah", kIntakePastBound}},
      {"receivable payments that pass the bill only together",
       "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
       "SELECT jenis, id_ref, 1501, tanggal, id_user, status FROM pembayaran_kredit WHERE jenis = 'piutang'",
       IntakeRefusal{"pembayaran_kredit", "jumlah", kIntakePastBound, 3}},
      {"receivable payments settling the bill exactly",
       "INSERT INTO pembayaran_kredit (jenis, id_ref, jumlah, tanggal, id_user, status) "
       "SELECT jenis, id_ref, 1500, tanggal, id_user, status FROM pembayaran_kredit WHERE jenis = 'piutang'",
       std::nullopt},
      {"a receivable payment of a cash sale",
       "UPDATE pembayaran_kredit SET id_ref = (SELECT MIN(id_penjualan) FROM penjualan) WHERE jenis = 'piutang'",
       IntakeRefusal{"pembayaran_kredit", "jumlah", kIntakePastBound, 2}},
      {"an active payment of a voided credit sale", "UPDATE penjualan SET status = 'void' WHERE kredit = 1",
       IntakeRefusal{"pembayaran_kredit", "jumlah", kIntakePastBound, 2}},
      {"a payment naming no purchase", "UPDATE pembayaran_kredit SET id_ref = '99' WHERE jenis = 'hutang'",
       IntakeRefusal{"pembayaran_kredit", "id_ref", kIntakePastBound}},
      {"a payment naming purchase 1 as '01'", "UPDATE pembayaran_kredit SET id_ref = '01' WHERE jenis = 'hutang'",
       IntakeRefusal{"pembayaran_kredit", "id_ref", kIntakePastBound}},
      {"a payment naming no sale", "UPDATE pembayaran_kredit SET id_ref = 'INV-X' WHERE jenis = 'piutang'",
       IntakeRefusal{"pembayaran_kredit", "id_ref", kIntakePastBound, 2}},
      // Records that save back unchanged.
      {"a sale naming a missing member", "UPDATE penjualan SET id_member = 99 WHERE rowid = 1",
       IntakeRefusal{"penjualan", "id_member", kIntakePastBound}},
      {"a sale whose member is 0, read as none", "UPDATE penjualan SET id_member = 0 WHERE id_member IS NULL",
       std::nullopt},
      {"a promotion ending before it starts",
       "INSERT INTO promos (kode, nama, tipe, start_at, end_at) "
       "VALUES ('PRM-1', 'Mundur', 'diskon', '2026-02-01 00:00:00', '2026-01-31 23:59:59')",
       IntakeRefusal{"promos", "end_at", kIntakePastBound}},
      // A product without a category (the online edition's files hold
      // them) is put into 'Umum' by both roads, made where the shop has none.
      {"a product without a category",
       "UPDATE data_produk SET id_kategori = NULL WHERE id_produk = 1",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {},
       "SELECT COUNT(*) FROM data_produk p JOIN kategori k USING (id_kategori) "
       "WHERE p.id_produk = 1 AND k.nama_kategori = 'Umum'"},
      {"a product without a category in a shop without 'Umum'",
       "UPDATE data_produk SET id_kategori = NULL WHERE id_produk = 1;"
       "DELETE FROM kategori WHERE nama_kategori = 'Umum'",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {},
       "SELECT COUNT(*) FROM data_produk p JOIN kategori k USING (id_kategori) "
       "WHERE p.id_produk = 1 AND k.nama_kategori = 'Umum'"},
      // The settings in force are the first row, whatever its number: adding
      // a row and deleting the first leaves row 2 alone.
      {"the shop's settings as row 2 alone",
       "UPDATE setting SET id_setting = 2",
       std::nullopt,
       kIntakeKopi,
       false,
       {},
       {},
       {{"db_get_setting_by_id", {{"idSetting", 2}}}}},
      // The point settings are row 1, the only one their save writes and
      // their readers read.
      {"the point settings as row 2", "UPDATE point_setting SET id = 2",
       IntakeRefusal{"point_setting", "id", kIntakePastBound}},
      // A table only spelled otherwise is the same table.
      {"a table's definition respelled", "", std::nullopt, kIntakeKopi, false, "supplier"},
      {"a column spelled in capitals holding U+0007", "UPDATE data_produk SET merk = 'Kapal' || char(7)",
       IntakeRefusal{"data_produk", "MERK", kIntakeHidden}, kIntakeKopi, false, "data_produk", "merk"},
  };
  // Each column's declared domain: a flag other than 0 or 1, a status or
  // kind outside its set (spelled as the readers never compare it), a time
  // in another form than its writer's, each at the table's first row or the
  // row named.
  struct IntakeDomainCase {
    std::string table;
    std::string column;
    std::string value;  // as SQL
    std::int64_t row = 1;
  };
  const std::vector<IntakeDomainCase> outside_domains = {
      {"penjualan", "kredit", "2"},
      // The credit sale of 3,000 with 1,000 down.
      {"penjualan", "kredit", "2", 3},
      {"data_produk", "is_active", "2"},
      {"users", "is_active", "2"},
      {"penjualan_detail", "is_bonus", "2"},
      {"penjualan_detail", "is_bonus", "-1"},
      {"penjualan", "status", "'VOID'"},
      {"penjualan", "status", "'batal'"},
      {"penjualan", "status", "''"},
      {"pembelian", "status", "'Void'"},
      {"retur_penjualan", "status", "'BATAL'"},
      {"pembayaran_kredit", "status", "'lunas'"},
      {"stok_masuk", "sumber", "'PEMBELIAN'"},
      {"stok_batch_fifo", "sumber", "'opname'"},
      {"users", "level", "3"},
      {"penjualan", "created_at", "'2026-12-17T10:00:00'"},
      {"penjualan", "created_at", "'2026-12-17'"},
      {"penjualan", "created_at", "'2026-12-17 23:59:59.500'"},
      {"penjualan", "created_at", "'kemarin'"},
      {"penjualan", "created_at", "''"},
      {"penjualan", "created_at", "'2026-02-30 10:00:00'"},
      {"penjualan", "jatuh_tempo", "'2026-12-31 00:00:00'"},
      {"stok_masuk", "tanggal", "'2026-12-17'"},
      {"pembayaran_kredit", "tanggal", "'17-12-2026'"},
      {"users", "created_at", "20261217"},
      // A NULL no reader reads: a purchase's or sale's time its list
      // shows, a sale's payment and a unit's prices read as figures.
      {"pembelian", "created_at", "NULL"},
      {"penjualan", "created_at", "NULL"},
      {"penjualan", "bayar", "NULL"},
      {"data_produk_satuan", "harga_beli", "NULL"},
      {"data_produk_satuan", "harga_jual", "NULL"},
  };
  for (const IntakeDomainCase& d : outside_domains) {
    cases.push_back({fmt::format("{}.{} holding {} at row {}", d.table, d.column, d.value, d.row),
                     fmt::format("UPDATE \"{0}\" SET \"{1}\" = {2} "
                                 "WHERE rowid = (SELECT rowid FROM \"{0}\" ORDER BY rowid LIMIT 1 OFFSET {3})",
                                 d.table, d.column, d.value, d.row - 1),
                     IntakeRefusal{d.table, d.column, kIntakePastBound, d.row}});
  }
  cases.push_back({"a point ledger row that never expires",
                   "INSERT INTO point_log (id_member, tipe, jumlah_point, expired_at) "
                   "VALUES (1, 'kredit', 10, 'tidak pernah')",
                   IntakeRefusal{"point_log", "expired_at", kIntakePastBound, ledger_row}});
  // NULL stays NULL where the column takes one, and each form as its writer writes it passes.
  cases.push_back({"times as their writers write them, and NULL where a column takes one",
                   "UPDATE penjualan SET voided_at = NULL, "
                   "jatuh_tempo = '2026-12-31' WHERE rowid = (SELECT MIN(rowid) FROM penjualan);"
                   "INSERT INTO point_log (id_member, tipe, jumlah_point, expired_at) VALUES (1, 'kredit', 10, NULL)",
                   std::nullopt});
  // A layer is worth what its source priced it at, whatever the source: the
  // opening stock (6 of 10 pieces left), the purchase line (10 pieces for
  // 10,000), the adjustment (5 pieces) and the count (2 pieces), each at
  // 1,000 a piece. The purchase's line keeps its price; the others' buying
  // price of the moment no file keeps, which was a whole number a piece.
  struct IntakeLayerEdit {
    std::string what;
    std::string set;
    std::string column;
  };
  const std::vector<IntakeLayerEdit> every_source = {
      {"what is left of it a rupiah more", "nilai_sisa = nilai_sisa + 1", "nilai_sisa"},
      {"what is left of it 100,030,000", "nilai_sisa = 100030000", "nilai_sisa"},
      {"what is left of it 1", "nilai_sisa = 1", "nilai_sisa"},
      {"what is left of it 0", "nilai_sisa = 0", "nilai_sisa"},
      {"it and what is left a rupiah more", "nilai_awal = nilai_awal + 1, nilai_sisa = nilai_sisa + 1", "nilai_awal"},
      {"it and what is left 1", "nilai_awal = 1, nilai_sisa = 1", "nilai_awal"},
  };
  const std::vector<IntakeLayerEdit> purchase_only = {
      {"it and what is left 100,030,000", "nilai_awal = 100030000, nilai_sisa = 100030000", "nilai_awal"},
      {"it and what is left 0", "nilai_awal = 0, nilai_sisa = 0", "nilai_awal"},
  };
  const std::vector<std::pair<std::string, std::int64_t>> sources = {{"the opening stock's layer", 1},
                                                                     {"the purchase's layer", 2},
                                                                     {"the adjustment's layer", 3},
                                                                     {"the count's layer", 4}};
  for (const auto& [source, row] : sources) {
    for (const std::vector<IntakeLayerEdit>* edits : {&every_source, &purchase_only}) {
      if (edits == &purchase_only && row != 2) continue;
      for (const IntakeLayerEdit& e : *edits) {
        cases.push_back({fmt::format("{}: {}", source, e.what),
                         fmt::format("UPDATE stok_batch_fifo SET {} WHERE rowid = {}", e.set, row),
                         IntakeRefusal{"stok_batch_fifo", e.column, kIntakePastBound, row}});
      }
    }
  }
  int n = 0;
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / fmt::format("berkas-{}.db", ++n);
    fs::copy_file(base, file);
    {
      Db db = Db::open(test::own_path(file));
      if (!c.respell.empty()) intake_respell_table(db, c.respell, c.capitals);
      if (!c.edit.empty()) db.exec(c.edit);
    }
    for (IntakeRoadUnderTest& road : roads) {
      SCOPED_TRACE(road.name);
      std::vector<std::string> before;
      {
        Db live = road.live();
        before = test::dump_all_tables(live);
      }
      // The restore's inspection, which the page shows before it asks, gives
      // the restore's own verdict.
      std::optional<Answer> inspected;
      if (road.name == "restore") inspected = road.call("db_inspect_backup", {{"path", file.string()}});
      Answer answer = road.call(road.command, {{"actorId", id}, {"path", file.string()}});
      if (c.refused) {
        const IntakeRefusal& r = *c.refused;
        std::string refusal = fmt::format(fmt::runtime(road.refused_text), r.table, r.row, r.column, r.reason);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body, refusal);
        if (inspected) {
          EXPECT_EQ(inspected->body, refusal);
        }
        Db live = road.live();
        EXPECT_EQ(test::dump_all_tables(live), before);
        continue;
      }
      ASSERT_EQ(answer.status, 200) << answer.body;
      if (inspected) {
        EXPECT_EQ(inspected->status, 200) << inspected->body;
      }
      road.sign_in_again(id);
      // The program's own check of the layers finds nothing in a file it took
      // but the costs its records do not hold, with its stock and layers
      // agreeing.
      std::vector<std::int64_t> listed;
      for (const Json& row : intake_answered(road.call("db_fifo_periksa", {{"actorId", id}}), "db_fifo_periksa")) {
        listed.push_back(row["id_produk"].get<std::int64_t>());
        EXPECT_EQ(row["selisih"], 0) << row;
      }
      EXPECT_EQ(listed, road.name == "restore" ? c.costs_listed : std::vector<std::int64_t>{});
      expect_intake_shop_answers(road, id, c.product, "KOPI-1");
      for (const auto& [name, args] : c.reads) intake_answered(road.call(name, args), name);
      if (!c.then_holds.empty()) {
        Db live = road.live();
        EXPECT_EQ(live.query_uncached(c.then_holds).single_int64(), 1) << c.then_holds;
      }
      if (c.then_create) {
        // The writers' next ids pass 2^31 and are read back everywhere.
        Json kategori = intake_answered(
            road.call("db_create_kategori", {{"actorId", id}, {"data", {{"nama_kategori", "Roti"}}}}), "a category");
        EXPECT_EQ(kategori, 2147483648);
        Json produk = intake_answered(
            road.call(
                "db_create_produk",
                {{"actorId", id}, {"data", intake_product_data(kategori.get<std::int64_t>(), dus, "ROTI-1", "Roti")}}),
            "a product");
        EXPECT_EQ(produk, 2147483648);
        expect_intake_shop_answers(road, id, produk.get<std::int64_t>(), "ROTI-1");
      }
    }
  }
  // What the last accepted file brought in answers after a restart too.
  for (IntakeRoadUnderTest& road : roads) {
    SCOPED_TRACE(road.name);
    road.program.reset();
    road.program = std::make_unique<Program>(road.data, test::free_port());
    expect_intake_shop_answers(road, id, kIntakeKopi, "KOPI-1");
  }
}

}  // namespace
}  // namespace orven::db
