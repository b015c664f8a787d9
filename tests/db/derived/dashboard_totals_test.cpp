// The dashboard on a generated shop: its months list, a year's revenue by
// month and the sales of its periods read from the kept totals give, byte
// for byte, the record read from the records alone, after every kind of
// writer of the sales and their lines, on a file made before the totals and
// on one an earlier build kept a total per product and month in.

#include "db/derived/dashboard_totals.h"

#include <fmt/format.h>
#include <gtest/gtest.h>


#include "bench_support/shop.h"
#include "db/dashboard.h"
#include "db/fifo.h"
#include "db/laporan.h"
#include "db/retur.h"
#include "db/store/sql_values.h"
#include "db/transaksi.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using namespace std::chrono;
using bench::GeneratedShop;

// A day the record is asked for, with its chosen month.
struct View {
  sys_days today;
  std::optional<std::string> month;
};

sys_days shop_day(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / d}; }

class DashboardTotalsToko : public ::testing::Test {
 protected:
  DashboardTotalsToko() : shop_(plan()), db_(shop_.open()) {}

  static bench::ShopPlan plan() {
    return {.products = 300, .categories = 5, .sales = 600, .varied_sales = true, .posted_stock = true};
  }

  // The shop's months, those the odd rows below fall in, and today's.
  std::vector<View> views() {
    sys_days today = parse_report_date(local_today_text()).value();
    return {{shop_day(2025, 6, 18), "2025-06"}, {shop_day(2025, 12, 31), "2025-03"}, {shop_day(2025, 4, 2), "2025-04"},
            {shop_day(2025, 7, 9), "2025-07"},  {shop_day(2025, 5, 20), "2025-05"},  {today, std::nullopt}};
  }

  std::string record(const View& v, DashboardRead read) {
    auto r = build_dashboard(db_, GeneratedShop::kAdmin, "Admin", v.month, v.today, read);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? to_json(*r).dump() : "";
  }

  // Every kept row that holds anything, as text.
  std::vector<std::string> kept_rows() {
    constexpr std::string_view kColumns[] = {"jumlah_transaksi",    "harga_tinggi",        "harga_rendah",
                                             "harga_mutlak_tinggi", "harga_mutlak_rendah", "harga_lain"};
    std::string month = "bulan";
    std::string day = "hari || '|' || id_user";
    std::string held = "0";
    for (std::string_view c : kColumns) {
      month += fmt::format(" || '|' || {}", c);
      day += fmt::format(" || '|' || {}", c);
      held += fmt::format(" OR {} != 0", c);
    }
    std::vector<std::string> rows;
    for (const std::string& sql : {fmt::format("SELECT {} FROM dasbor_bulan WHERE {} ORDER BY bulan", month, held),
                                   fmt::format("SELECT {} FROM dasbor_hari WHERE {} ORDER BY hari, id_user", day, held)}) {
      Query q = db_.query(sql);
      while (q.step()) rows.push_back(q.text(0));
    }
    return rows;
  }

  // The kept rows equal a recount from the records, and the record read
  // from them the record read from the records, on every view.
  void expect_kept_equals_records(std::string_view after) {
    SCOPED_TRACE(after);
    EXPECT_TRUE(dashboard_totals_kept(db_));
    for (const View& v : views()) EXPECT_EQ(record(v, DashboardRead::Kept), record(v, DashboardRead::Records));
    std::vector<std::string> kept = kept_rows();
    Transaction recount(db_, Transaction::Mode::Immediate);
    clear_derived_data(db_);
    refill_derived_data(db_);
    EXPECT_EQ(kept, kept_rows());
    EXPECT_GT(kept.size(), 10u);
  }

  // The skip-th active product with stock, in its base unit.
  std::int64_t product_in_stock(std::int64_t skip) {
    return db_
        .query(
            "SELECT id_produk FROM data_produk WHERE stok_dasar >= 5 AND is_active = 1 ORDER BY id_produk "
            "LIMIT 1 OFFSET ?1")
        .bind_all(skip)
        .single_int64();
  }

  // qty of that product at its base unit's price.
  CheckoutItem line(std::int64_t skip, std::int64_t qty) {
    std::int64_t product = product_in_stock(skip);
    std::int64_t harga = db_.query("SELECT harga_jual FROM data_produk_satuan WHERE id_produk = ?1 AND id_satuan = 1")
                             .bind_all(product)
                             .single_int64();
    return {product, 1, harga, qty, qty * harga, false};
  }

  std::string sell(std::vector<CheckoutItem> items) {
    CheckoutInput in;
    in.actor_id = GeneratedShop::kAdmin;
    std::int64_t total = 0;
    for (const CheckoutItem& i : items) total += i.subtotal;
    in.items = std::move(items);
    in.total_harga = in.bayar = in.diterima = static_cast<double>(total);
    auto sold = checkout(db_, in);
    EXPECT_TRUE(sold) << (sold ? "" : sold.error());
    return sold ? sold->id_penjualan : "";
  }

  // A sale written straight into the tables, with one line of the first
  // product: how an older build or a hand-edited file may have stored it.
  void stored_sale(const std::string& id, const SqlValue& created_at, const SqlValue& total_harga,
                   std::int64_t harga_jual, std::int64_t jumlah) {
    Query sale = db_.query(
        "INSERT INTO penjualan (id_penjualan, created_at, total_harga, total_item, id_user) VALUES (?1, ?2, ?3, ?4, "
        "1)");
    bind_values(sale, {id, created_at, total_harga, jumlah});
    sale.run();
    db_.query(
           "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal) "
           "VALUES (?1, 1, 1, ?2, ?3, 0)")
        .bind_all(id, harga_jual, jumlah)
        .run();
  }

  GeneratedShop shop_;
  Db db_;
};

TEST_F(DashboardTotalsToko, TheKeptFiguresFollowEveryWriterOfSales) {
  expect_kept_equals_records("as generated");
  auto generated = build_dashboard(db_, GeneratedShop::kAdmin, "Admin", "2025-06", shop_day(2025, 6, 18));
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->top_products.size(), 6u);
  EXPECT_GT(generated->available_months.size(), 1u);

  std::string sold = sell({line(0, 3), line(1, 1), line(0, 2)});
  expect_kept_equals_records("a sale");

  std::string edited = sell({line(2, 1)});
  UpdatePenjualanInput edit{edited, GeneratedShop::kAdmin, std::nullopt, 0, 0, 0, 0, {line(3, 4), line(4, 2)}};
  for (const CheckoutItem& i : edit.items) edit.total_harga += static_cast<double>(i.subtotal);
  edit.bayar = edit.diterima = edit.total_harga;
  auto updated = update_sale(db_, edit);
  ASSERT_TRUE(updated) << updated.error();
  expect_kept_equals_records("a sale edited");

  ReturInput retur{sold, GeneratedShop::kAdmin, "Rusak", {{product_in_stock(0), 1, 1}}};
  auto returned = create_return(db_, retur);
  ASSERT_TRUE(returned) << returned.error();
  expect_kept_equals_records("a return");

  Status voided = void_sale(db_, GeneratedShop::kAdmin, sell({line(5, 2)}), "Salah input");
  ASSERT_TRUE(voided) << voided.error();
  expect_kept_equals_records("a void");

  {
    Transaction txn(db_, Transaction::Mode::Immediate);
    auto rebuilt = rebuild_fifo(db_);
    ASSERT_TRUE(rebuilt) << rebuilt.error();
    txn.commit();
  }
  expect_kept_equals_records("a rebuild of every FIFO layer");

  db_.exec("DELETE FROM penjualan_detail WHERE id_penjualan = (SELECT MIN(id_penjualan) FROM penjualan)");
  db_.exec("DELETE FROM penjualan WHERE id_penjualan = (SELECT MAX(id_penjualan) FROM penjualan)");
  db_.exec(
      "UPDATE penjualan SET created_at = '2025-07-01 08:00:00' WHERE id_penjualan = (SELECT MIN(id_penjualan) "
      "FROM penjualan WHERE created_at LIKE '2025-06%')");
  db_.exec("UPDATE penjualan_detail SET jumlah = jumlah + 5, konversi_copy = 2 WHERE id_penjualan_detail = 7");
  db_.exec("UPDATE penjualan_detail SET id_produk = 2 WHERE id_penjualan_detail = 8");
  expect_kept_equals_records("sales and lines deleted, moved and changed");

  // Times in the other forms DATE() reads, or none, put a sale in the month
  // DATE() gives it; an amount no whole number, or whole past 2^53, is summed
  // from the records.
  struct Odd {
    const char* id;
    SqlValue created_at;
    SqlValue total_harga;
    std::int64_t harga_jual;
    std::int64_t jumlah;
  };
  const Odd odd[] = {
      {"ODD-T", "2025-06-10T09:00:00", std::int64_t{7'000}, 7'000, 1},
      {"ODD-ZONA", "2025-06-30 23:30:00-02:00", std::int64_t{9'000}, 9'000, 1},
      {"ODD-JULIAN", 2460800.5, std::int64_t{4'000}, 4'000, 1},
      {"ODD-TEKS", "bukan tanggal", std::int64_t{5'000}, 5'000, 1},
      {"ODD-PECAHAN", "2025-03-05 10:00:00", 1'500.5, 1'500, 1},
      {"ODD-BESAR", "2025-04-05 10:00:00", std::int64_t{9'100'000'000'000'000}, 3'100'000'000'000'000, 3},
      // Whole quantities each within 2^53 whose sum passes it: summed one
      // by one in a double, the sum rounds.
      {"ODD-TEPI-1", "2025-05-07 10:00:00", std::int64_t{0}, 0, kDashboardExactLimit},
      {"ODD-TEPI-2", "2025-05-07 10:00:01", std::int64_t{0}, 0, 1},
      {"ODD-TEPI-3", "2025-05-07 10:00:02", std::int64_t{0}, 0, 1},
  };
  for (const Odd& o : odd) stored_sale(o.id, o.created_at, o.total_harga, o.harga_jual, o.jumlah);
  expect_kept_equals_records("sales stored with odd times and amounts");
  auto exact = [&](const std::string& condition, std::string_view bulan) {
    return db_.query("SELECT " + condition + " FROM dasbor_bulan m WHERE m.bulan = ?1").bind_all(bulan).single_int64();
  };
  EXPECT_EQ(exact(dashboard_month_revenue_exact_sql("m"), "2025-03"), 0);
  EXPECT_EQ(exact(dashboard_month_revenue_exact_sql("m"), "2025-04"), 0);
  EXPECT_EQ(exact(dashboard_month_revenue_exact_sql("m"), "2025-06"), 1);

  {
    Transaction txn(db_, Transaction::Mode::Immediate);
    clear_derived_data(db_);
    EXPECT_FALSE(dashboard_totals_kept(db_));
    refill_derived_data(db_);
    txn.commit();
  }
  expect_kept_equals_records("every derived piece counted afresh");
}

TEST_F(DashboardTotalsToko, TheFiguresAreReadFromTheKeptTotals) {
  const View june{shop_day(2025, 6, 18), "2025-06"};
  std::string records = record(june, DashboardRead::Records);
  db_.exec("UPDATE dasbor_bulan SET jumlah_transaksi = 0 WHERE bulan = '2025-05'");
  auto kept = build_dashboard(db_, GeneratedShop::kAdmin, "Admin", june.month, june.today);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->top_products.size(), 6u);
  for (const DashboardMonthOption& m : kept->available_months) EXPECT_NE(m.value, "2025-05");
  EXPECT_EQ(record(june, DashboardRead::Records), records);

  // Paused for a bulk rewrite, the totals are not read.
  Transaction txn(db_, Transaction::Mode::Immediate);
  clear_derived_data(db_);
  EXPECT_EQ(record(june, DashboardRead::Kept), records);
}

TEST_F(DashboardTotalsToko, AFileMadeBeforeTheTotalsGetsThemFilledAtItsStart) {
  std::vector<std::string> triggers;
  auto q = db_.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'dasbor%'");
  while (q.step()) triggers.push_back(q.text(0));
  EXPECT_EQ(triggers.size(), 3u);
  for (const std::string& t : triggers) db_.exec("DROP TRIGGER " + t);
  db_.exec("DROP TABLE dasbor_bulan; DROP TABLE dasbor_hari; DROP TABLE dasbor_jeda;");
  EXPECT_FALSE(dashboard_totals_kept(db_));

  ensure_derived_data(db_);
  EXPECT_GT(db_.query("SELECT COUNT(*) FROM dasbor_bulan").single_int64(), 5);
  expect_kept_equals_records("the start on a file made before the totals");
}

// An earlier build kept a total per product and month, by triggers on the
// lines: at the start the table and those triggers are gone, the month's
// totals are counted again, and a sale is written and counted as before.
TEST_F(DashboardTotalsToko, TheTotalsPerProductAndMonthOfAnEarlierBuildAreDroppedAtTheStart) {
  db_.exec(
      "CREATE TABLE dasbor_produk_bulan (bulan TEXT NOT NULL, id_produk INTEGER NOT NULL, baris INTEGER NOT NULL "
      "DEFAULT 0, PRIMARY KEY (bulan, id_produk));"
      "CREATE TRIGGER dasbor_baris_tambah AFTER INSERT ON penjualan_detail BEGIN "
      "INSERT INTO dasbor_produk_bulan (bulan, id_produk, baris) VALUES ('x', NEW.id_produk, 1) "
      "ON CONFLICT (bulan, id_produk) DO UPDATE SET baris = baris + 1; END;"
      "CREATE TRIGGER dasbor_baris_hapus AFTER DELETE ON penjualan_detail BEGIN SELECT 1; END;"
      "DROP TRIGGER dasbor_jual_tambah;"
      "CREATE TRIGGER dasbor_jual_tambah AFTER INSERT ON penjualan BEGIN "
      "INSERT INTO dasbor_produk_bulan (bulan, id_produk) VALUES ('y', 0); END;");
  ensure_derived_data(db_);
  EXPECT_EQ(db_.query("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'dasbor_baris%' OR name LIKE "
                      "'%dasbor_produk_bulan%'")
                .single_int64(),
            0);
  sell({line(0, 2)});
  expect_kept_equals_records("a sale on a file an earlier build kept");
}

}  // namespace
}  // namespace orven::db
