// Every reader that sums rows answers over a shop whose rows each hold the
// largest figure the intake lets in: 1,100 sales, sale lines, stock
// movements and FIFO layers of one product, every figure at its column's
// bound, so each sum passes 64 bits. The readers are the command table's
// reading commands, each asked with every grouping and mode it takes.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "db/intake/columns.h"
#include "test_support/app_fixture.h"
#include "test_support/reading_commands.h"
#include "test_support/test_db.h"

namespace orven::test {
namespace {

constexpr std::int64_t kBoundAdmin = 1;
constexpr int kBoundRows = 1'100;

// The largest value the intake takes in a column.
std::int64_t intake_high(std::string_view table, std::string_view column) {
  for (const db::intake::TableRule& t : db::intake::table_rules()) {
    if (t.name != table) continue;
    for (const db::intake::ColumnRule& c : t.columns) {
      if (c.name == column) return c.bound.high;
    }
  }
  ADD_FAILURE() << "no intake rule for " << table << "." << column;
  return 0;
}

class BoundRowsSums : public ::testing::Test {
 protected:
  BoundRowsSums() {
    app_.add_user(kBoundAdmin, 1, true);
    db::Db db = app_.open();
    produk_ =
        add_product(db, "KP-1", "Kopi", intake_high("data_produk", "stok_dasar"), {UnitPrices{1, 1, 6'000, 10'000}});
    // Spread over the days of one year, the longest range a report takes.
    auto day = [](int i) { return fmt::format("date('2020-01-01', '+{} days')", i % 366); };
    auto figure = [](std::string_view table, std::string_view column) {
      return std::to_string(intake_high(table, column));
    };
    db.exec("BEGIN");
    for (int i = 0; i < kBoundRows; ++i) {
      std::string id = fmt::format("INV-{:04}", i);
      std::string at = day(i) + " || ' 10:00:00'";
      db.exec(fmt::format(
          "INSERT INTO penjualan (id_penjualan, total_item, total_harga, diskon, potongan_point, bayar, "
          "status, id_user, created_at) VALUES ('{}', {}, {}, 0, 0, {}, 'selesai', 1, {})",
          id, figure("penjualan", "total_item"), figure("penjualan", "total_harga"), figure("penjualan", "bayar"), at));
      db.exec(fmt::format(
          "INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, "
          "konversi_copy, harga_beli_copy, hpp_fifo, created_at) VALUES ('{}', {}, 1, {}, {}, {}, {}, {}, {}, {})",
          id, produk_, figure("penjualan_detail", "harga_jual"), figure("penjualan_detail", "jumlah"),
          figure("penjualan_detail", "subtotal"), figure("penjualan_detail", "konversi_copy"),
          figure("penjualan_detail", "harga_beli_copy"), figure("penjualan_detail", "hpp_fifo"), at));
      for (const char* table : {"stok_masuk", "stok_keluar"}) {
        db.exec(
            fmt::format("INSERT INTO {0} (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
                        "VALUES ({1}, 1, {2}, 'penyesuaian', 'ADJ-{3}', {4}, {4})",
                        table, produk_, figure(table, "qty"), i, at));
      }
      db.exec(fmt::format(
          "INSERT INTO stok_batch_fifo (id_produk, id_satuan, tanggal_masuk, jumlah_awal, jumlah_sisa, nilai_awal, "
          "nilai_sisa, sumber, created_at) VALUES ({}, 1, {}, {}, {}, {}, {}, 'stok_awal', {})",
          produk_, at, figure("stok_batch_fifo", "jumlah_awal"), figure("stok_batch_fifo", "jumlah_sisa"),
          figure("stok_batch_fifo", "nilai_awal"), figure("stok_batch_fifo", "nilai_sisa"), at));
    }
    db.exec("COMMIT");
  }

  // The arguments a reader may take over the year of the rows.
  std::vector<Json> argument_sets() const {
    return reading_argument_sets(
        {kBoundAdmin, "Admin", "2020-01-01", "2020-12-31", produk_, "INV-0000", app_.dir() / "export.csv"});
  }

  AppFixture app_;
  std::int64_t produk_ = 0;
};

TEST_F(BoundRowsSums, EveryReaderAnswersOverRowsEachAtTheIntakesBound) {
  std::map<std::string, int> answered;
  for (const CommandRow& row : app::command_table()) {
    if (row.effect != Effect::Reads) continue;
    for (const Json& args : argument_sets()) {
      std::filesystem::remove(app_.dir() / "export.csv");
      auto r = app_.run(row.name, args);
      if (r) {
        ++answered[std::string(row.name)];
        continue;
      }
      EXPECT_EQ(r.error().find("overflow"), std::string::npos) << row.name << " " << args.dump() << ": " << r.error();
    }
  }
  // The readers of the sums the rows pass 64 bits in answer each way.
  for (const char* name :
       {"db_laporan_laba_kotor", "db_laporan_penjualan_detail", "db_laporan_penjualan", "db_laporan_fifo",
        "db_export_laporan_csv", "db_mutasi_stok", "db_kartu_stok", "db_fifo_periksa", "db_cek_konsistensi_stok",
        "db_get_penjualan_summary", "db_get_stok_list", "get_dashboard"}) {
    EXPECT_GT(answered[name], 0) << name << " never answered";
  }
}

}  // namespace
}  // namespace orven::test
