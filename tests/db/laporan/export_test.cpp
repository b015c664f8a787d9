#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

class LaporanExport : public LaporanTest {
 protected:
  Result<Json> ekspor(const Json& filter, const std::string& jenis = "penjualan", std::int64_t actor = kReportAdmin) {
    return run("db_export_laporan_csv", {{"actorId", actor},
                                         {"jenis", jenis},
                                         {"filter", filter},
                                         {"mode", nullptr},
                                         {"sertakanKerugianStok", false},
                                         {"path", path_.string()}});
  }
  std::string file() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path path_ = fixture_.dir().path() / "laporan-penjualan.csv";
};

constexpr const char* kHeader =
    "\xEF\xBB\xBFWaktu;No Transaksi;Kasir;Member;Item;Penjualan Kotor;Diskon Promo;Potongan Point;Penjualan "
    "Bersih;Status\r\n";

TEST_F(LaporanExport, FebruaryWithEveryStatusIsWrittenByteForByte) {
  auto r = ekspor(laporan_filter("2025-02-01", "2025-02-28", {{"status", "semua"}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), fmt::format(R"({{"path":"{}","rows":2}})", path_.string()));
  EXPECT_EQ(file(), std::string(kHeader) +
                        "2025-02-10 09:00:00;INV-20250210-0001;Admin;;1;5000;0;0;5000;void\r\n"
                        "2025-02-03 10:00:00;INV-20250203-0001;Admin;;2;10000;0;500;9500;selesai\r\n");
}

TEST_F(LaporanExport, NamesThatLookLikeFormulasAreGuardedAndQuoted) {
  db_.exec("INSERT INTO member (id_member, kode_member, nama) VALUES (7, 'M7', '=HYPERLINK(1;2)')");
  db_.exec("UPDATE users SET name = '-Kasir' WHERE id = 2");
  insert_sale(db_, {"INV-20250305-0001", "2025-03-05 12:00:00", 2, 1, -300, "selesai", 0, 0, 7});
  ASSERT_TRUE(ekspor(laporan_filter("2025-03-05", "2025-03-05")));
  EXPECT_EQ(file(),
            std::string(kHeader) +
                "2025-03-05 12:00:00;INV-20250305-0001;'-Kasir;\"'=HYPERLINK(1;2)\";1;-300;0;0;-300;selesai\r\n");
}

TEST_F(LaporanExport, FiveHundredAndFiveHundredAndOneSalesAreAllWritten) {
  for (int n : {500, 501}) {
    db_.exec("DELETE FROM penjualan WHERE created_at LIKE '2025-05%'");
    db_.exec("BEGIN");
    for (int i = 0; i < n; ++i) {
      insert_sale(db_, {fmt::format("INV-20250501-{:04}", i), fmt::format("2025-05-01 10:{:02}:{:02}", i / 60, i % 60),
                        1, 1, 100 + i});
    }
    db_.exec("COMMIT");
    auto r = ekspor(laporan_filter("2025-05-01", "2025-05-31"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["rows"], n);
    std::string bytes = file();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), n + 1);
    // Newest first, as the report lists them.
    EXPECT_EQ(bytes.substr(std::string(kHeader).size(), 19),
              fmt::format("2025-05-01 10:{:02}:{:02}", (n - 1) / 60, (n - 1) % 60));
  }
}

TEST_F(LaporanExport, RefusalsComeInOrderAndLeaveTheOldFile) {
  std::ofstream(path_) << "lama";
  Json feb = laporan_filter("2025-02-01", "2025-02-28");
  EXPECT_EQ(ekspor(feb, "Penjualan", kReportKasir).error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(ekspor(laporan_filter("2025-02-01", "2026-02-28"), "Penjualan").error(), "Rentang maksimal 366 hari");
  EXPECT_EQ(ekspor(feb, "Penjualan").error(), "Jenis laporan tidak dikenal");
  EXPECT_EQ(file(), "lama");

  path_ = fixture_.dir().path() / "tidak-ada" / "x.csv";
  auto r = ekspor(feb);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal menulis " + path_.string() + ": No such file or directory");

  auto relative = run("db_export_laporan_csv", {{"actorId", kReportAdmin},
                                                {"jenis", "penjualan"},
                                                {"filter", feb},
                                                {"mode", nullptr},
                                                {"sertakanKerugianStok", false},
                                                {"path", "laporan.csv"}});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(),
            "invalid args `path` for command `db_export_laporan_csv`: path `laporan.csv` is not absolute");
}

TEST_F(LaporanExport, AnEmptyPeriodWritesTheHeaderOnly) {
  auto r = ekspor(laporan_filter("2024-01-01", "2024-01-31"));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["rows"], 0);
  EXPECT_EQ(file(), kHeader);
}

}  // namespace
}  // namespace orven::test
