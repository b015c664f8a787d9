// The benchmarks' generated shop: a shop that posts its stock must pass the
// program's own checks, accept the program's own postings, its expenses and
// back office must leave the rest of it unchanged, and a kept shop is reused only when it was
// made from the same plan.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/command_table.h"
#include "bench_support/derived_share.h"
#include "bench_support/shop.h"
#include "db/intake.h"
#include "db/point.h"
#include "db/transaksi.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::bench {
namespace {

Result<Json> run_command(const GeneratedShop& shop, std::string_view name, const Json& args) {
  for (const CommandRow& row : app::command_table()) {
    if (row.name == name) return row.handler(Args(std::string(name), args), CommandContext{shop.app(), {}, {}});
  }
  return fail("no such command");
}

std::int64_t count(db::Db& db, std::string_view sql) { return db.query(sql).single_int64(); }

ShopPlan tiny_plan(int years, bool varied) {
  ShopPlan plan;
  plan.products = 300;
  plan.categories = 5;
  plan.sales = 600 * years;
  plan.sales_years = years;
  plan.varied_sales = varied;
  plan.posted_stock = true;
  return plan;
}

// What the program's checks answer, and the rows that must agree with each other.
void expect_consistent(const GeneratedShop& shop) {
  auto fifo = run_command(shop, "db_fifo_periksa", Json{{"actorId", GeneratedShop::kAdmin}});
  ASSERT_TRUE(fifo) << fifo.error();
  EXPECT_EQ(*fifo, Json::array());
  auto stock = run_command(shop, "db_cek_konsistensi_stok", Json::object());
  ASSERT_TRUE(stock) << stock.error();
  EXPECT_EQ(*stock, Json::array());

  db::Db db = shop.open();
  // A backup of the shop is taken back by a restore: every row as its writer keeps it.
  Status intake = db::check_intake(db, "main", db::IntakeRoad::Restore);
  EXPECT_TRUE(intake) << (intake ? "" : intake.error());
  // Every live line carries the cost of its slices; a voided sale keeps none.
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM penjualan_detail d JOIN penjualan p USING (id_penjualan) "
                  "WHERE p.status = 'selesai' AND d.hpp_fifo IS NOT (SELECT SUM(hpp_subtotal) FROM stok_batch_keluar k "
                  "WHERE k.id_penjualan_detail = d.id_penjualan_detail)"),
            0);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM stok_batch_keluar k JOIN penjualan p USING (id_penjualan) "
                  "WHERE p.status = 'void'"),
            0);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM penjualan_detail d JOIN penjualan p USING (id_penjualan) "
                  "WHERE p.status = 'void' AND d.hpp_fifo IS NOT NULL"),
            0);
  // One stock-out row per sale line, one stock-in row per voided line.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM stok_keluar WHERE sumber = 'penjualan'"),
            count(db, "SELECT COUNT(*) FROM penjualan_detail"));
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM stok_masuk WHERE sumber = 'void_penjualan'"),
            count(db,
                  "SELECT COUNT(*) FROM penjualan_detail d JOIN penjualan p USING (id_penjualan) "
                  "WHERE p.status = 'void'"));
  // Purchases restocked what ran short, each line with its layer.
  EXPECT_GT(count(db, "SELECT COUNT(*) FROM pembelian"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM pembelian_detail"),
            count(db, "SELECT COUNT(*) FROM stok_batch_fifo WHERE id_pembelian_detail IS NOT NULL"));
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM pembelian p WHERE total_harga != "
                  "(SELECT SUM(subtotal) FROM pembelian_detail d WHERE d.id_pembelian = p.id_pembelian)"),
            0);
  // A return's placements add up to its cost and mark the slices they came from.
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM retur_penjualan r WHERE total_hpp_fifo != "
                  "(SELECT SUM(nilai) FROM stok_batch_retur b WHERE b.id_retur = r.id_retur)"),
            0);
  EXPECT_EQ(count(db, "SELECT COALESCE(SUM(jumlah_kembali), 0) FROM stok_batch_keluar"),
            count(db, "SELECT COALESCE(SUM(jumlah), 0) FROM stok_batch_retur"));
  EXPECT_EQ(db.query("PRAGMA journal_mode").first_text(), "wal");
}

// The shop's own tables hold the same rows in both files, but for their clock
// columns (the second each shop was written in) and the columns `except` names
// (quoted, comma-separated).
void expect_same_rows(db::Db& db, db::Db& plain, std::string_view except) {
  for (const char* table :
       {"kategori", "data_produk", "data_produk_satuan", "audit_harga_beli", "audit_harga_jual", "member", "penjualan",
        "penjualan_detail", "retur_penjualan", "retur_penjualan_detail", "pembelian", "pembelian_detail", "stok_masuk",
        "stok_keluar", "stok_batch_fifo", "stok_batch_keluar", "stok_batch_retur"}) {
    SCOPED_TRACE(table);
    const std::string columns = plain
                                    .query(fmt::format("SELECT group_concat(name) FROM pragma_table_info(?1) WHERE "
                                                       "name NOT IN ('created_at', 'updated_at'{}{})",
                                                       except.empty() ? "" : ", ", except))
                                    .bind_all(table)
                                    .first_text()
                                    .value_or("*");
    const std::string all = fmt::format("SELECT {} FROM {} ORDER BY rowid", columns, table);
    EXPECT_FALSE(test::dump_rows(plain, all).empty());
    EXPECT_EQ(test::dump_rows(db, all), test::dump_rows(plain, all));
  }
}

TEST(GeneratedShop, PostedStockPassesTheProgramsChecksAndTakesItsPostings) {
  struct Case {
    int years;
    bool varied;
  };
  for (Case c : {Case{1, false}, Case{1, true}, Case{2, true}}) {
    SCOPED_TRACE(testing::Message() << c.years << " years, varied " << c.varied);
    GeneratedShop shop(tiny_plan(c.years, c.varied));
    expect_consistent(shop);
    if (c.varied) {
      db::Db db = shop.open();
      EXPECT_GT(count(db, "SELECT COUNT(*) FROM retur_penjualan"), 0);
      EXPECT_GT(count(db, "SELECT COUNT(*) FROM penjualan_detail WHERE konversi_copy > 1"), 0);
    }

    // The program's own checkout sells from the generated layers and keeps them sound.
    db::Db db = shop.open();
    std::int64_t product =
        db.query("SELECT id_produk FROM data_produk WHERE stok_dasar >= 3 ORDER BY id_produk LIMIT 1").single_int64();
    std::int64_t harga = db.query("SELECT harga_jual FROM data_produk_satuan WHERE id_produk = ?1 AND id_satuan = 1")
                             .bind_all(product)
                             .single_int64();
    db::CheckoutInput in;
    in.actor_id = GeneratedShop::kAdmin;
    in.items.push_back({product, 1, harga, 3, 3 * harga, false});
    in.total_harga = in.bayar = in.diterima = static_cast<double>(3 * harga);
    auto sold = db::checkout(db, in);
    ASSERT_TRUE(sold) << sold.error();
    expect_consistent(shop);
  }
}

TEST(GeneratedShop, TheOneYearFileIsTheSameShop) {
  GeneratedShop one(tiny_plan(1, true));
  GeneratedShop two(tiny_plan(2, true));
  const std::string products =
      "SELECT group_concat(p.kode_produk || p.nama_produk || s.id_satuan || s.konversi || s.harga_jual || "
      "COALESCE(s.kode_produk, ''), '|') FROM data_produk p JOIN data_produk_satuan s USING (id_produk)";
  db::Db a = one.open();
  db::Db b = two.open();
  EXPECT_EQ(a.query(products).first_text(), b.query(products).first_text());
  EXPECT_LT(a.query("SELECT MIN(created_at) FROM penjualan").first_text(),
            a.query("SELECT MAX(created_at) FROM penjualan").first_text());
  EXPECT_EQ(a.query("SELECT substr(MIN(created_at), 1, 4) FROM penjualan").first_text(), "2025");
  EXPECT_EQ(b.query("SELECT substr(MIN(created_at), 1, 4) FROM penjualan").first_text(), "2024");
  EXPECT_EQ(b.query("SELECT substr(MAX(created_at), 1, 4) FROM penjualan").first_text(), "2025");
}

TEST(GeneratedShop, ExpensesAreAYearOfRunningCostsAndLeaveTheRestOfTheShopAsItWas) {
  ShopPlan plan = tiny_plan(1, true);
  GeneratedShop without(plan);
  plan.expenses = true;
  GeneratedShop with(plan);
  expect_consistent(with);

  db::Db db = with.open();
  // A few a week, in every month of the sales' year, booked by the Admin
  // through the writer, which leaves its audit row beside each.
  const std::int64_t booked = count(db, "SELECT COUNT(*) FROM pengeluaran");
  EXPECT_GE(booked, 52 * 2);
  EXPECT_LE(booked, 52 * 7);
  EXPECT_EQ(count(db, "SELECT COUNT(DISTINCT substr(tanggal, 1, 7)) FROM pengeluaran"), 12);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM pengeluaran WHERE tanggal NOT BETWEEN '2025-01-01' AND '2025-12-31'"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM pengeluaran WHERE id_user IS NOT 1"), 0);
  EXPECT_GE(count(db, "SELECT COUNT(DISTINCT kategori) FROM pengeluaran"), 5);
  EXPECT_GT(count(db, "SELECT COUNT(*) FROM pengeluaran WHERE status = 'void' AND void_reason IS NOT NULL"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM audit_log WHERE aksi = 'biaya.create'"), booked);

  // The rest of the shop is row for row the shop made without them.
  db::Db plain = without.open();
  EXPECT_EQ(count(plain, "SELECT COUNT(*) FROM pengeluaran"), 0);
  expect_same_rows(db, plain, "");
}

// The back office on a shop with enough sales for a few dozen credit sales.
TEST(GeneratedShop, TheBackOfficeIsWrittenByTheWritersAndLeavesTheRestOfTheShopAsItWas) {
  ShopPlan plan = tiny_plan(1, true);
  plan.sales = 20'000;
  GeneratedShop without(plan);
  plan.back_office = true;
  GeneratedShop with(plan);
  expect_consistent(with);
  db::Db db = with.open();

  // Credit sales as the checkout takes them: a member's, a down payment below
  // the total, due a week to a month on; purchases paid short, due a month on.
  EXPECT_GE(count(db, "SELECT COUNT(*) FROM penjualan WHERE kredit = 1"), 10);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM penjualan WHERE kredit = 1 AND (id_member IS NULL OR bayar >= total_harga "
                  "OR bayar != diterima OR status != 'selesai' OR julianday(jatuh_tempo) - julianday(date(created_at)) "
                  "NOT IN (7, 14, 30))"),
            0);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM penjualan WHERE kredit = 0 AND (bayar != total_harga OR jatuh_tempo IS "
                  "NOT NULL)"),
            0);
  EXPECT_GE(count(db, "SELECT COUNT(*) FROM pembelian WHERE bayar < total_harga"), 60);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM pembelian WHERE (bayar < total_harga) != (jatuh_tempo IS NOT NULL) OR "
                  "julianday(jatuh_tempo) - julianday(date(created_at)) != 30"),
            0);

  // Their payments, each by the Admin through the writer with its audit row,
  // after the bill's day and within the shop's year; most bills due by then
  // are settled, some are paid in part and some left open.
  for (const char* jenis : {"piutang", "hutang"}) {
    SCOPED_TRACE(jenis);
    EXPECT_GT(db.query("SELECT COUNT(*) FROM pembayaran_kredit WHERE jenis = ?1").bind_all(jenis).single_int64(), 0);
    auto bills = run_command(
        with, "db_get_tagihan",
        Json{{"actorId", GeneratedShop::kAdmin}, {"jenis", jenis}, {"status", "semua"}, {"page", 1}, {"limit", 200}});
    ASSERT_TRUE(bills) << bills.error();
    int settled = 0, open = 0;
    for (const Json& bill : (*bills)["data"]) (bill["sisa"].get<std::int64_t>() == 0 ? settled : open)++;
    EXPECT_GT(settled, open) << bills->dump();
    EXPECT_GT(open, 0);
  }
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM pembayaran_kredit k WHERE k.status != 'aktif' OR k.id_user != 1 OR "
                  "k.tanggal > '2025-12-31' OR k.tanggal <= COALESCE((SELECT date(created_at) FROM penjualan "
                  "WHERE id_penjualan = k.id_ref), (SELECT date(created_at) FROM pembelian "
                  "WHERE CAST(id_pembelian AS TEXT) = k.id_ref))"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM audit_log WHERE aksi = 'kredit.bayar'"),
            count(db, "SELECT COUNT(*) FROM pembayaran_kredit"));

  // The settings row, a promotion or two a month, a reward catalogue.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM setting WHERE nama_perusahaan IS NOT NULL"), 1);
  EXPECT_GE(count(db, "SELECT COUNT(*) FROM promos"), 12);
  EXPECT_LE(count(db, "SELECT COUNT(*) FROM promos"), 24);
  EXPECT_EQ(count(db, "SELECT COUNT(DISTINCT tipe) FROM promos"), 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM promos WHERE end_at < start_at OR end_at > '2025-12-31 23:59:59'"), 0);
  EXPECT_GE(count(db, "SELECT COUNT(*) FROM point_hadiah"), 5);

  // Every member sale standing earned its points at its own moment, and
  // members exchanged some for rewards at a month's close.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM point_log WHERE tipe = 'kredit'"),
            count(db,
                  "SELECT COUNT(*) FROM penjualan WHERE id_member IS NOT NULL AND status = 'selesai' "
                  "AND total_harga >= 10000"));
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) FROM point_log l JOIN penjualan p USING (id_penjualan) "
                  "WHERE l.created_at != p.created_at OR p.point_didapat != l.jumlah_point"),
            0);
  EXPECT_GT(count(db, "SELECT COUNT(*) FROM point_log WHERE jenis_redeem = 'hadiah' AND created_at LIKE '% 21:00:00'"),
            0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM point_log WHERE created_at NOT BETWEEN '2025-01-01' AND '2025-12-31 24'"),
            0);
  // Kept without expiry: balances stand today, and the clean-up finds nothing.
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM point_log WHERE expired_at IS NOT NULL"), 0);
  EXPECT_EQ(db::clean_expired_points(db), 0);
  EXPECT_GT(db::active_point_balance(db, 1), 0);
  auto history = run_command(with, "db_get_point_riwayat", Json{{"idMember", 1}, {"page", 1}});
  ASSERT_TRUE(history) << history.error();
  EXPECT_GT((*history)["total"].get<std::int64_t>(), 0);

  // The rest of the shop is row for row the shop made without them, the
  // sales' and purchases' payment terms and the points aside.
  db::Db plain = without.open();
  expect_same_rows(db, plain,
                   "'bayar', 'diterima', 'kredit', 'jatuh_tempo', 'point_didapat', 'total_point', "
                   "'total_point_earned', 'total_point_used'");
}

TEST(GeneratedShop, AKeptShopIsReusedOnlyForTheSamePlan) {
  test::TempDir dir;
  const auto folder = dir.path() / "shop";
  ShopPlan plan = tiny_plan(1, false);
  {
    GeneratedShop first(plan, folder);
    EXPECT_TRUE(first.generated());
    first.open().exec("INSERT INTO member (kode_member, nama) VALUES ('TANDA', 'Tanda')");
  }
  ASSERT_TRUE(std::filesystem::exists(folder / "pos.db"));
  {
    GeneratedShop again(plan, folder);
    EXPECT_FALSE(again.generated());
    EXPECT_FALSE(again.barcodes().empty());
    EXPECT_FALSE(again.codes().empty());
    EXPECT_EQ(again.open().query("SELECT COUNT(*) FROM member WHERE kode_member = 'TANDA'").single_int64(), 1);
    again.mark_changed();
  }
  {
    GeneratedShop remade(plan, folder);
    EXPECT_TRUE(remade.generated());
    EXPECT_EQ(remade.open().query("SELECT COUNT(*) FROM member WHERE kode_member = 'TANDA'").single_int64(), 0);
    remade.open().exec("INSERT INTO member (kode_member, nama) VALUES ('TANDA', 'Tanda')");
  }
  plan.seed = 7;
  GeneratedShop other(plan, folder);
  EXPECT_TRUE(other.generated());
  EXPECT_EQ(other.open().query("SELECT COUNT(*) FROM member WHERE kode_member = 'TANDA'").single_int64(), 0);
  expect_consistent(other);
}

// The five-year shop's shape at a hundredth of its size: the same five years
// of varied, posted sales over 3,000 products. It passes the program's checks,
// and the share its derived data takes of the file is printed (never asserted:
// the large run in the performance report measures it).
TEST(GeneratedShop, TheFiveYearShapeAtASmallPlanPrintsItsDerivedShare) {
  ShopPlan plan = large_shop_plan(5);
  plan.products = 3'000;
  plan.sales /= 100;
  GeneratedShop shop(plan);
  expect_consistent(shop);
  db::Db db = shop.open();
  std::printf("five-year shape, %d products, %d sales: %s\n", plan.products, plan.sales,
              derived_share_text(derived_share(db)).c_str());
}

}  // namespace
}  // namespace orven::bench
