#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "bench_support/fifo_reference.h"
#include "db/derived/fifo_open_totals.h"
#include "db/laporan/laporan_fixture.h"
#include "db/store/planner_statistics.h"
#include "test_support/own_path.h"
#include "test_support/test_db.h"

namespace orven::test {
namespace {

class LaporanFifo : public LaporanTest {
 protected:
  Json fifo(const std::string& start, const std::string& end) {
    auto r = run("db_laporan_fifo", {{"actorId", kReportAdmin}, {"dateStart", start}, {"dateEnd", end}});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
  }
};

TEST_F(LaporanFifo, MarchSetsBothMethodsSideBySidePerProduct) {
  Json r = fifo("2025-03-01", "2025-03-31");
  ASSERT_EQ(r["produk"].size(), 1u);
  EXPECT_EQ(r["produk"][0].dump(),
            R"({"id_produk":1,"kode_produk":"P1","nama_produk":"Kopi","qty_terjual":11,"hpp_saat_ini":39000,)"
            R"("hpp_fifo":27500,"selisih":-11500})");
  EXPECT_EQ(r["metode_aktif"], "fifo");
}

TEST_F(LaporanFifo, FebruarySubtractsTheReturnFromBothSummariesButNotFromTheProductRows) {
  Json r = fifo(" 2025-02-01 ", "2025-02-28");
  EXPECT_EQ(r["date_start"], " 2025-02-01 ");
  EXPECT_EQ(r["ringkasan"].dump(),
            R"({"penjualan_bersih":4500,"hpp_saat_ini":3000,"hpp_fifo":2000,"selisih_hpp":-1000,)"
            R"("laba_kotor_saat_ini":1500,"laba_kotor_fifo":2500,"baris_estimasi":0})");
  EXPECT_EQ(r["produk"][0]["hpp_fifo"], 5000);  // S1's line; the void S2 is left out
  EXPECT_EQ(r["produk"][0]["hpp_saat_ini"], 6000);
}

// A layer stored saturated at the 64-bit limit (its buying price times the
// quantity passes it) beside another open layer: the stock statement's sum
// saturates instead of stopping the report with the engine's text.
TEST_F(LaporanFifo, ASaturatedLayerGivesSaturatedFiguresNotAnEngineError) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  db_.exec(
      "INSERT INTO stok_batch_fifo (id_produk, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa) "
      "VALUES (1, '2025-03-01', 5, 5, 5000, 5000)");
  db_.exec("UPDATE data_produk_satuan SET harga_beli = 9000000000000000 WHERE id_produk = 1");
  auto adjusted = run(
      "db_adjust_stok",
      {{"actorId", kReportAdmin},
       {"data", {{"id_produk", 1}, {"mode", "tambah"}, {"id_satuan", 1}, {"qty", 2000}, {"alasan", "Barang datang"}}}});
  ASSERT_TRUE(adjusted) << adjusted.error();
  EXPECT_EQ(
      dump_rows(db_, "SELECT COUNT(*) FROM stok_batch_fifo WHERE id_produk = 1 AND nilai_sisa = 9223372036854775807"),
      std::vector<std::string>{"1"});
  Json r = fifo("2025-03-01", "2025-03-31");
  ASSERT_TRUE(r.is_object()) << r.dump();
  ASSERT_FALSE(r["persediaan"].empty());
  EXPECT_EQ(r["persediaan"][0]["id_produk"], 1);
  EXPECT_EQ(r["persediaan"][0]["nilai_fifo"], kMax);
  EXPECT_EQ(r["total_nilai_fifo"], kMax);
}

TEST_F(LaporanFifo, EstimatedSlicesAreCountedOncePerLineOfALiveSale) {
  db_.exec(R"SQL(
INSERT INTO stok_batch_keluar (id_penjualan_detail, id_penjualan, id_produk, jumlah, hpp_subtotal, estimasi) VALUES
  (1, 'INV-20250203-0001', 1, 1, 2500, 1), (1, 'INV-20250203-0001', 1, 1, 2500, 1),
  (2, 'INV-20250210-0001', 1, 1, 3000, 1), (3, 'INV-20250303-0001', 1, 1, 25000, 1);
)SQL");
  EXPECT_EQ(fifo("2025-02-01", "2025-02-28")["ringkasan"]["baris_estimasi"], 1);
}

TEST_F(LaporanFifo, ProductRowsSortByTheSizeOfTheirDifferenceThenName) {
  db_.exec(R"SQL(
INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES (2, 'P2', 'Beras', 0), (3, 'P3', 'Air', 0);
INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, harga_beli_copy, hpp_fifo)
VALUES ('INV-20250303-0001', 2, 1, 0, 1, 0, 1000, 1300), ('INV-20250303-0001', 3, 1, 0, 1, 0, 1000, 700),
       ('INV-20250303-0001', 9, 1, 0, 1, 0, 1000, 1000);
)SQL");
  std::vector<std::string> order;
  Json r = fifo("2025-03-01", "2025-03-31");
  for (const Json& row : r["produk"]) {
    order.push_back(row["nama_produk"].get<std::string>() + " " + row["selisih"].dump());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Kopi -11500", "Air -300", "Beras 300", "Produk dihapus 0"}));
}

TEST_F(LaporanFifo, TheInventoryComparesLayersWithTheStock) {
  db_.exec(R"SQL(
INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES
  (2, 'P2', 'B Kosong', 0), (3, 'P3', 'C Lapisan', 0), (4, 'P4', 'D Minus', -4), (5, 'P5', 'E Pertiga', 2),
  (6, 'P6', 'F Tanpa Satuan', 5);
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) VALUES
  (4, 1, 1, 1000, 0), (5, 2, 3, 1000, 0), (5, 1, 6, 9999, 0);
INSERT INTO stok_batch_fifo (id_produk, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa) VALUES
  (3, '2025-01-01 00:00:00', 2, 2, 600, 600), (5, '2025-01-01 00:00:00', 2, 2, 700, 700);
)SQL");
  Json r = fifo("2025-03-01", "2025-03-31");
  std::vector<std::string> rows;
  for (const Json& row : r["persediaan"]) {
    rows.push_back(fmt::format("{} {} {} {} {} {}", row["nama_produk"].get<std::string>(), row["stok_dasar"].dump(),
                               row["qty_fifo"].dump(), row["nilai_fifo"].dump(), row["nilai_harga_beli"].dump(),
                               row["tidak_sinkron"].dump()));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"C Lapisan 0 2 600 0 true", "D Minus -4 0 0 0 false",
                                            "E Pertiga 2 2 700 667 false", "F Tanpa Satuan 5 0 0 0 true",
                                            "Kopi 10 0 0 30000 true"}));
  EXPECT_EQ(r["total_nilai_fifo"], 1300);
  EXPECT_EQ(r["total_nilai_harga_beli"], 30667);
  EXPECT_EQ(r["produk_tidak_sinkron"], 3);
}

TEST_F(LaporanFifo, AnEmptyPeriodStillDescribesTodaysStockAndTheSnapshotMethodOnlyRenamesIt) {
  db_.exec("UPDATE sync_metadata SET value = 'snapshot' WHERE key = 'cfg.metode_hpp'");
  Json r = fifo("2024-01-01", "2024-01-31");
  EXPECT_EQ(r["metode_aktif"], "snapshot");
  EXPECT_EQ(r["ringkasan"]["hpp_fifo"], 0);
  EXPECT_TRUE(r["produk"].empty());
  EXPECT_EQ(r["persediaan"].size(), 1u);
  EXPECT_EQ(fifo("2025-03-01", "2025-03-31")["ringkasan"]["hpp_fifo"], 27500);
}

// Read on six connections, the inventory's products, its names and two
// halves of its units, the period's totals and the other half of its rows
// each on a thread of its own, the report answers the text it answers on
// one. A failure on any side is the report's failure with the text of the
// read that failed (the totals' first, as read one after another), no answer
// comes with it, and the threads have ended: the connections serve again,
// outside any transaction.
TEST_F(LaporanFifo, AFailureBesideThePeriodsRowsIsTheReportsFailureAndNothingElse) {
  std::vector<db::Db> own;
  for (int i = 0; i < 5; ++i) own.push_back(fixture_.open());
  // An empty file for each side connection: two sides read at once, and a
  // connection's error text is its last one, so a connection shared between
  // two broken sides could name the other side's failure.
  std::vector<db::Db> kosong;
  for (int i = 0; i < 5; ++i) kosong.push_back(db::Db::open(own_path(fixture_.dir() / fmt::format("kosong{}.db", i))));
  // The side connections, those named in `broken` on an empty file.
  auto side = [&](std::initializer_list<std::string_view> broken) {
    auto pick = [&](std::string_view name, int i) -> db::Db& {
      return std::ranges::find(broken, name) == broken.end() ? own[i] : kosong[i];
    };
    return db::FifoSideConnections{pick("products", 0), pick("names", 1), pick("units", 2), pick("totals", 3),
                                   pick("sold", 4)};
  };
  auto same_answer = [&](const char* start, const char* end) {
    SCOPED_TRACE(std::string(start) + " .. " + end);
    auto one = db::fifo_cost_report(db_, kReportAdmin, start, end);
    auto six = db::fifo_cost_report(db_, side({}), kReportAdmin, start, end);
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(six) << six.error();
    EXPECT_EQ(answer_text(db::to_json(*six)), answer_text(db::to_json(*one)));
  };
  same_answer("2025-03-01", "2025-03-31");
  same_answer("2024-01-01", "2024-01-31");

  const struct {
    std::initializer_list<std::string_view> broken;
    std::string error;
  } cases[] = {
      {{"totals"}, "no such table: penjualan_harian"},
      {{"products"}, "no such table: data_produk"},
      {{"names"}, "no such table: data_produk"},
      {{"units"}, "no such table: data_produk_satuan"},
      {{"sold"}, "no such table: penjualan"},
      {{"products", "totals"}, "no such table: penjualan_harian"},
      {{"sold", "products"}, "no such table: penjualan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto broken = db::fifo_cost_report(db_, side(c.broken), kReportAdmin, "2025-03-01", "2025-03-31");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), c.error);
  }
  auto neither = db::fifo_cost_report(db_, db::FifoSideConnections{kosong[0], own[1], own[2], kosong[3], own[4]},
                                      kReportAdmin, "2025-03-01", "2025-03-31");
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error(), "no such table: penjualan_harian");
  auto bad_dates = db::fifo_cost_report(db_, side({}), kReportAdmin, "2025-03-31", "2025-03-01");
  ASSERT_FALSE(bad_dates);
  EXPECT_EQ(bad_dates.error(), "Tanggal awal melebihi tanggal akhir");

  for (db::Db* db : {&db_, &own[0], &own[1], &own[2], &own[3], &own[4]}) EXPECT_FALSE(db->in_transaction());
  for (db::Db& db : kosong) EXPECT_FALSE(db.in_transaction());
  same_answer("2025-03-01", "2025-03-31");
}

// A shop's rows are written in pieces side by side: every product with stock
// comes once, in the order of names, and every sold product once, each list
// one valid JSON list, on one connection and on six alike, lines of products
// no longer there, with ids below zero among them, included.
TEST(LaporanFifoBanyak, RowsWrittenInPiecesComeEachOnceInOrder) {
  TestDb t;
  db::Db& db = t.db();
  db.exec("INSERT INTO users (id, name, email, password, level, is_active) VALUES (1, 'Admin', 'a@x', 'x', 1, 1)");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 13000) "
      "INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) "
      "SELECT i, 'P' || i, CASE i % 3 WHEN 0 THEN 'Kopi \"' || (i % 977) WHEN 1 THEN 'Gula ' || (i % 1013) "
      "ELSE 'Teh' END, CASE WHEN i % 50 = 0 THEN 0 WHEN i % 5 = 0 THEN -3 ELSE i % 5 END FROM n");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
      "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status, created_at) "
      "SELECT 'INV-' || i, 1, 1000, 'selesai', '2025-03-02 10:00:00' FROM n");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
      "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
      "harga_beli_copy, hpp_fifo) SELECT 'INV-' || (i % 1000), i, 1, 0, 1, 0, 100, 100 + i % 7 FROM n");
  auto ids = [&](const Json& rows) {
    std::vector<std::int64_t> out;
    for (const Json& row : rows) out.push_back(row["id_produk"].get<std::int64_t>());
    return out;
  };
  auto ids_of = [&](const std::string& sql) {
    std::vector<std::int64_t> out;
    for (const std::string& id : dump_rows(db, sql)) out.push_back(std::stoll(id));
    return out;
  };
  auto one = db::fifo_cost_report(db, kReportAdmin, "2025-03-01", "2025-03-31");
  ASSERT_TRUE(one) << one.error();
  EXPECT_GT(one->persediaan.size(), 1u);
  EXPECT_GT(one->produk.size(), 1u);
  const std::string text = answer_text(db::to_json(*one));
  Json r = Json::parse(text);
  EXPECT_EQ(ids(r["persediaan"]),
            ids_of("SELECT id_produk FROM data_produk WHERE stok_dasar != 0 ORDER BY nama_produk, id_produk"));
  std::vector<std::int64_t> sold = ids(r["produk"]);
  std::ranges::sort(sold);
  EXPECT_EQ(sold, ids_of("SELECT id_produk FROM data_produk WHERE id_produk <= 9000 ORDER BY id_produk"));
  EXPECT_EQ(r.dump(), text);

  std::vector<db::Db> side;
  for (int i = 0; i < 5; ++i) side.push_back(db::Db::open(own_path(t.file())));
  auto six =
      db::fifo_cost_report(db, {side[0], side[1], side[2], side[3], side[4]}, kReportAdmin, "2025-03-01", "2025-03-31");
  ASSERT_TRUE(six) << six.error();
  EXPECT_TRUE(answer_text(db::to_json(*six)) == text);

  db.exec(
      "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
      "harga_beli_copy, hpp_fifo) VALUES ('INV-1', -3, 1, 0, 2, 0, 100, 250), ('INV-2', -4, 1, 0, 1, 0, 100, NULL), "
      "('INV-3', 13001, 1, 0, 5, 0, 100, 90)");
  auto one_more = db::fifo_cost_report(db, kReportAdmin, "2025-03-01", "2025-03-31");
  auto six_more =
      db::fifo_cost_report(db, {side[0], side[1], side[2], side[3], side[4]}, kReportAdmin, "2025-03-01", "2025-03-31");
  ASSERT_TRUE(one_more) << one_more.error();
  ASSERT_TRUE(six_more) << six_more.error();
  const std::string more = answer_text(db::to_json(*one_more));
  EXPECT_EQ(Json::parse(more)["produk"].size(), r["produk"].size() + 3);
  EXPECT_TRUE(answer_text(db::to_json(*six_more)) == more);
}

// The inventory read gives the rows of the two correlated sums per product,
// of the grouped pass that followed them and of the sums over the open layers
// that followed that, in the same order, shared names included: layers spent
// to zero, half-spent remainders (a quantity without a value and the
// reverse), negative ones, products without units, without layers, and
// without either stock or layers.
TEST(LaporanFifoPersediaan, TheInventoryReadGivesTheRowsOfThePreviousReads) {
  constexpr std::string_view kCorrelatedSums =
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0),\n"
      "      COALESCE((SELECT SUM(b.jumlah_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk), 0),\n"
      "      COALESCE((SELECT SUM(b.nilai_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk), 0),\n"
      "      COALESCE((SELECT CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / COALESCE(ps.konversi,1) FROM "
      "data_produk_satuan ps\n"
      "      WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)\n"
      "      FROM data_produk p ORDER BY p.nama_produk";
  constexpr std::string_view kGroupedPass =
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0),\n"
      "      COALESCE(b.jumlah, 0), COALESCE(b.nilai, 0),\n"
      "      COALESCE((SELECT CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / COALESCE(ps.konversi,1) FROM "
      "data_produk_satuan ps\n"
      "      WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)\n"
      "      FROM data_produk p\n"
      "      LEFT JOIN (SELECT id_produk, SUM(jumlah_sisa) AS jumlah, SUM(nilai_sisa) AS nilai FROM stok_batch_fifo\n"
      "      GROUP BY id_produk) b ON b.id_produk = p.id_produk\n"
      "      ORDER BY p.nama_produk";
  const std::string open_layer_sums = bench::fifo_inventory_from_layers_sql();
  TestDb t;
  db::Db& db = t.db();
  const char* names[] = {"Kopi", "Apel", "Kopi", "beras", "Zaitun", "Apel", "Kopi"};
  // (remaining quantity, remaining value) of a product's layers, by product.
  const std::vector<std::pair<int, int>> layers[] = {
      {}, {{0, 0}}, {{3, 300}, {0, 0}}, {{0, 150}}, {{4, 0}, {2, 90}}, {{-2, -200}, {5, 500}}, {{0, 0}, {0, 0}}};
  for (int i = 0; i < 60; ++i) {
    std::int64_t id = add_product(
        db, fmt::format("K{}", i), names[i % 7], i % 11 == 0 ? 0 : (i * 7) % 23 - 3,
        i % 5 == 0 ? std::vector<UnitPrices>{} : std::vector<UnitPrices>{{1, 1, 100 + i, 200 + i}, {2, 6, 590 + i, 0}});
    for (auto [qty, value] : layers[(i / 2) % 7]) {
      db.query(
            "INSERT INTO stok_batch_fifo (id_produk, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, "
            "nilai_sisa) VALUES (?1, '2025-03-01', ?2, ?2, ?3, ?3)")
          .bind_all(id, qty + i % 3, value + i)
          .run();
    }
  }
  // Layers of a product that is no longer there are left out by all.
  db.exec(
      "INSERT INTO stok_batch_fifo (id_produk, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, nilai_sisa) "
      "VALUES (999, '2025-03-01', 5, 5, 50, 50)");
  db.exec("ANALYZE");
  db::refresh_planner_statistics(db);
  std::vector<db::FifoStockRow> rows = db::read_fifo_stock(db).rows();
  EXPECT_EQ(rows.size(), 60u);
  for (std::string_view reference :
       {std::string_view(kCorrelatedSums), std::string_view(kGroupedPass), std::string_view(open_layer_sums)}) {
    EXPECT_EQ(rows, db::read_fifo_stock_statement(db, reference)) << reference;
  }
  // Each table read once in the order it is stored, the names in the name
  // index's order from the index alone: no sort, and no layer read.
  auto plan = [&](std::string_view sql) {
    std::string text;
    for (const std::string& line : dump_rows(db, "EXPLAIN QUERY PLAN " + std::string(sql))) text += line + "\n";
    EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << text;
    EXPECT_EQ(text.find("stok_batch_fifo"), std::string::npos) << text;
    return text;
  };
  std::string products = plan(db::kFifoStockProducts);
  EXPECT_NE(products.find("SCAN p\n"), std::string::npos) << products;
  EXPECT_EQ(products.find("SEARCH"), std::string::npos) << products;
  std::string open_totals = plan(db::kFifoStockOpenTotals);
  EXPECT_NE(open_totals.find("SCAN t\n"), std::string::npos) << open_totals;
  std::string units = plan(db::kFifoStockUnits);
  EXPECT_NE(units.find("SCAN ps\n"), std::string::npos) << units;
  std::string by_name = plan(db::kFifoStockNameOrder);
  EXPECT_NE(by_name.find("SCAN data_produk USING COVERING INDEX idx_produk_nama\n"), std::string::npos) << by_name;

  // Counted afresh, and made again on a file without them, the totals give
  // the same rows; ensured again, nothing changes.
  db::clear_fifo_open_totals(db);
  db::refill_fifo_open_totals(db);
  EXPECT_EQ(rows, db::read_fifo_stock(db).rows());
  db.exec("DROP TABLE sisa_fifo_produk");
  db::ensure_fifo_open_totals(db);
  db::ensure_fifo_open_totals(db);
  EXPECT_EQ(rows, db::read_fifo_stock(db).rows());
}

// Each product takes the unit the correlated lookup took: the smallest
// conversion as SQLite orders stored values (NULL, numbers by value whether
// whole or not, then text, then bytes), ties to the lowest unit id; a zero
// conversion gives no price. Names shared by several products keep their ids'
// order whatever the order the products were written in.
TEST(LaporanFifoPersediaan, EachProductTakesTheSmallestUnitTheLookupTook) {
  constexpr std::string_view kLookup =
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0), 0, 0,\n"
      "      COALESCE((SELECT CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / COALESCE(ps.konversi,1) FROM "
      "data_produk_satuan ps\n"
      "      WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)\n"
      "      FROM data_produk p ORDER BY p.nama_produk, p.id_produk";
  TestDb t;
  db::Db& db = t.db();
  db.exec(R"SQL(
INSERT INTO data_produk (id_produk, kode_produk, nama_produk, stok_dasar) VALUES
  (9, 'K9', 'Sama', 3), (2, 'K2', 'Sama', 1), (5, 'K5', 'sama', 2), (7, 'K7', 'Sama ', 4), (3, 'K3', 'Lain', 5),
  (4, 'K4', 'Nol', 6), (6, 'K6', 'Teks', 7), (8, 'K8', 'Tanpa', 8), (1, 'K1', 'Akhir', 9);
INSERT INTO data_produk_satuan (id, id_produk, id_satuan, konversi, harga_beli) VALUES
  (20, 9, 1, 6, 600), (11, 9, 1, 2, 250), (15, 9, 1, 2, 990),
  (12, 2, 1, 1, 100), (13, 2, 1, NULL, 700),
  (14, 5, 1, 3, 900), (16, 5, 1, 2.5, 1000), (17, 5, 1, 2, 1001),
  (18, 7, 1, 3, 300), (19, 7, 1, 3.0, 333),
  (21, 3, 1, 'x', 10), (22, 3, 1, X'01', 20), (23, 3, 1, 'a', 30),
  (24, 4, 1, 0, 500), (25, 4, 1, 1, 700),
  (26, 6, 1, X'02', 5), (27, 6, 1, 'b', 6), (32, 6, 1, 50, 100),
  (30, 1, 1, 4, 1000), (31, 1, 1, 4, 2);
)SQL");
  std::vector<db::FifoStockRow> rows = db::read_fifo_stock(db).rows();
  EXPECT_EQ(rows, db::read_fifo_stock_statement(db, kLookup));
  std::vector<std::string> seen;
  for (const db::FifoStockRow& r : rows) seen.push_back(fmt::format("{} {}", r.id_produk, r.harga_per_dasar));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"1 250", "3 0", "4 0", "2 700", "9 125", "7 100", "8 0", "6 2", "5 500.5"}));
}

// The month's statements give the rows of the statements they replaced, in
// the same order, on sales of every time shape (bare dates, "T", short text),
// voids, lines without a buying-price snapshot or a FIFO cost, a removed
// product, a product without units and estimated slices.
TEST(LaporanFifoBulan, TheMonthStatementsGiveTheRowsOfThePreviousOnes) {
  constexpr std::string_view kSlicesReference =
      "SELECT COUNT(DISTINCT k.id_penjualan_detail) FROM penjualan pj\n"
      "      CROSS JOIN stok_batch_keluar k ON k.id_penjualan = pj.id_penjualan\n"
      "      WHERE k.estimasi = 1 AND pj.status != 'void' AND pj.created_at >= ?1 AND pj.created_at <= ?2";
  constexpr std::string_view kUnitPrice =
      "COALESCE(pd.harga_beli_copy,\n"
      "      (SELECT CAST(COALESCE(ps.harga_beli, 0) AS INTEGER) FROM data_produk_satuan ps\n"
      "      WHERE ps.id_produk = pd.id_produk AND ps.id_satuan = pd.id_satuan LIMIT 1), 0)";
  // Each cost in the two columns of an exact sum, its high and low 32 bits.
  const std::string products_reference = fmt::format(
      "SELECT pd.id_produk, SUM(pd.jumlah * COALESCE(pd.konversi_copy, 1)),\n"
      "      SUM((pd.jumlah * {0}) >> 32), SUM((pd.jumlah * {0}) & 4294967295),\n"
      "      SUM(COALESCE(pd.hpp_fifo, pd.jumlah * {0}) >> 32), SUM(COALESCE(pd.hpp_fifo, pd.jumlah * {0}) & "
      "4294967295),\n"
      "      COALESCE(p.kode_produk,'-'), COALESCE(p.nama_produk,'Produk dihapus')\n"
      "      FROM penjualan pj\n"
      "      CROSS JOIN penjualan_detail pd ON pj.id_penjualan = pd.id_penjualan\n"
      "      LEFT JOIN data_produk p ON p.id_produk = pd.id_produk\n"
      "      WHERE pj.status != 'void' AND pj.created_at >= ?1 AND pj.created_at <= ?2\n"
      "      GROUP BY pd.id_produk",
      kUnitPrice);
  TestDb t;
  db::Db& db = t.db();
  add_product(db, "A", "Apel", 0, {{1, 1, 300, 500}, {2, 10, 2900, 4800}});
  add_product(db, "B", "Beras", 0, {{1, 1, 1000, 1200}});
  add_product(db, "C", "Apel", 0, {});
  add_product(db, "D", "Cabai", 0, {{2, 5, 700, 900}});
  const char* times[] = {"2025-03-01",
                         "2025-03-01T08:00:00",
                         "2025-03",
                         "2025-03-31 23:59:59",
                         "2025-03-31 24:00:00",
                         "2025-03-15 10:00",
                         "abc",
                         "2025-02-28 23:59:59",
                         "2025-04-01 00:00:00",
                         "2025-03-10 12:00:00",
                         "2025-03-20T18:30",
                         "2025-03-05 09:15:00"};
  for (int i = 0; i < 120; ++i) {
    std::string id = fmt::format("INV-{:04}", i);
    db.query(
          "INSERT INTO penjualan (id_penjualan, total_item, total_harga, status, created_at) "
          "VALUES (?1, 1, 1000, ?2, ?3)")
        .bind_all(id, i % 9 == 0 ? "void" : "selesai", times[i % 12])
        .run();
    for (int n = 0; n < 1 + i % 3; ++n) {
      int produk = 1 + (i + n) % 5;  // 5 is a removed product
      db.query(
            "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
            "konversi_copy, harga_beli_copy, hpp_fifo) VALUES (?1, ?2, ?3, 0, ?4, 0, ?5, ?6, ?7)")
          .bind_all(id, produk, 1 + n % 2, 1 + (i * 7 + n) % 9, n == 1 ? std::nullopt : std::optional(1 + n * 4),
                    i % 4 == 0 ? std::nullopt : std::optional(100 + i),
                    i % 3 == 0 ? std::nullopt : std::optional(50 * i))
          .run();
      if ((i + n) % 5 == 0) {  // a line estimated on two slices counts once
        std::int64_t line = db.last_insert_id();
        db.query(
              "INSERT INTO stok_batch_keluar (id_penjualan_detail, id_penjualan, id_produk, jumlah, hpp_subtotal, "
              "estimasi) VALUES (?1, ?2, ?3, 1, 10, 1), (?1, ?2, ?3, 1, 10, 1)")
            .bind_all(line, id, produk)
            .run();
      }
    }
  }
  db.exec("ANALYZE");
  // Both texts bind the period as ?1 and ?2; the bounds are spelled in.
  auto rows = [&](std::string_view sql, const std::vector<db::SqlValue>& values) {
    std::string text(sql);
    for (std::size_t i = 0; i < 2; ++i) {
      std::string mark = fmt::format("?{}", i + 1);
      std::string bound = fmt::format("'{}'", std::get<std::string>(values[i]));
      for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + bound.size())) {
        text.replace(at, mark.size(), bound);
      }
    }
    return dump_rows(db, text);
  };
  for (auto [start, end] : {std::pair{"2025-03-01", "2025-03-31"}, std::pair{"2025-02-28", "2025-03-01"},
                            std::pair{" 2025-03-31 ", "2025-04-01"}, std::pair{"2025-01-01", "2025-12-31"},
                            std::pair{"2024-01-01", "2024-01-31"}}) {
    SCOPED_TRACE(std::string(start) + " .. " + end);
    std::vector<db::SqlStatement> st = db::fifo_report_statements(start, end);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(rows(st[0].sql, st[0].values), rows(kSlicesReference, st[0].values));
    // The product rows come in no set order: the report orders them.
    std::vector<std::string> produk = rows(st[1].sql, st[1].values);
    std::vector<std::string> reference = rows(products_reference, st[1].values);
    std::ranges::sort(produk);
    std::ranges::sort(reference);
    EXPECT_EQ(produk, reference);
  }
  EXPECT_EQ(
      rows(db::fifo_report_statements("2025-03-01", "2025-03-31")[1].sql, db::whole_days("2025-03-01", "2025-03-31"))
          .size(),
      5u);
}

}  // namespace
}  // namespace orven::test
