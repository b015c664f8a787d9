#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/derived_data.h"
#include "db/laporan/laporan_fixture.h"
#include "support/test_db.h"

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

// The inventory read in one grouped pass gives the rows of the two
// correlated sums per product, in the same order, names shared included.
TEST(LaporanFifoPersediaan, TheGroupedReadGivesTheRowsOfTheCorrelatedSums) {
  constexpr std::string_view kReference =
      "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0),\n"
      "      COALESCE((SELECT SUM(b.jumlah_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk), 0),\n"
      "      COALESCE((SELECT SUM(b.nilai_sisa) FROM stok_batch_fifo b WHERE b.id_produk = p.id_produk), 0),\n"
      "      COALESCE((SELECT CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / COALESCE(ps.konversi,1) FROM "
      "data_produk_satuan ps\n"
      "      WHERE ps.id_produk = p.id_produk ORDER BY ps.konversi ASC, ps.id ASC LIMIT 1), 0)\n"
      "      FROM data_produk p ORDER BY p.nama_produk";
  TestDb t;
  db::Db& db = t.db();
  const char* names[] = {"Kopi", "Apel", "Kopi", "beras", "Zaitun", "Apel", "Kopi"};
  for (int i = 0; i < 60; ++i) {
    std::int64_t id = add_product(
        db, fmt::format("K{}", i), names[i % 7], (i * 7) % 23 - 3,
        i % 5 == 0 ? std::vector<UnitPrices>{} : std::vector<UnitPrices>{{1, 1, 100 + i, 200 + i}, {2, 6, 590 + i, 0}});
    for (int n = 0; n < i % 4; ++n) {
      db.query(
            "INSERT INTO stok_batch_fifo (id_produk, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, "
            "nilai_sisa) VALUES (?1, '2025-03-01', ?2, ?2, ?3, ?3)")
          .bind_all(id, (i + n) % 6, (i + n) % 6 * (100 + n))
          .run();
    }
  }
  db.exec("ANALYZE");
  db::refresh_planner_statistics(db);
  EXPECT_EQ(dump_rows(db, std::string(db::kFifoReportPersediaan)), dump_rows(db, std::string(kReference)));
  // One pass over the layers, the products walked by name as before.
  std::vector<std::string> plan = dump_rows(db, "EXPLAIN QUERY PLAN " + std::string(db::kFifoReportPersediaan));
  std::string text;
  int correlated = 0;
  for (const std::string& line : plan) {
    text += line + "\n";
    if (line.find("CORRELATED SCALAR SUBQUERY") != std::string::npos) ++correlated;
  }
  EXPECT_NE(text.find("SCAN p USING INDEX idx_produk_nama"), std::string::npos) << text;
  EXPECT_EQ(correlated, 1) << "only the unit price is read per product\n" << text;
}

}  // namespace
}  // namespace orven::test
