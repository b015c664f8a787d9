/*
 * Exports reports to a CSV file and compares the file's bytes with the expected text, so the byte
 * order mark, semicolons, CRLF line ends and row order are all part of the contract. The helpers
 * send db_export_laporan_csv the current path_, and file() reads that same path back. A test may
 * therefore redirect both by assigning path_. Text cells that begin like a formula get a leading
 * apostrophe, while numbers are written as they are. The answer's "rows" counts data rows without
 * the header.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/laporan/laporan_fixture.h"

namespace orven::test {
namespace {

class LaporanExport : public LaporanTest {
 protected:
  // Sends no mode and leaves stock losses out. The actor can be chosen here, which the refusal
  // test needs; ekspor_as() is fixed to the admin but opens up the mode and the stock loss flag.
  Result<Json> ekspor(const Json& filter, const std::string& jenis = "penjualan", std::int64_t actor = kReportAdmin) {
    return run("db_export_laporan_csv", {{"actorId", actor},
                                         {"jenis", jenis},
                                         {"filter", filter},
                                         {"mode", nullptr},
                                         {"sertakanKerugianStok", false},
                                         {"path", path_.string()}});
  }
  Result<Json> ekspor_as(const std::string& jenis, const Json& filter, Json mode, bool stok) {
    return run("db_export_laporan_csv", {{"actorId", kReportAdmin},
                                         {"jenis", jenis},
                                         {"filter", filter},
                                         {"mode", mode},
                                         {"sertakanKerugianStok", stok},
                                         {"path", path_.string()}});
  }
  // Binary mode keeps CRLF from being translated on platforms that do so. A file that cannot be
  // opened reads as an empty string, so a missing export shows up as a failed comparison.
  std::string file() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Initialised from fixture_, which belongs to the base class and so is constructed before this
  // member.
  std::filesystem::path path_ = fixture_.dir().path() / "laporan-penjualan.csv";
};

// The hex escapes are the UTF-8 byte order mark. A hex escape swallows every hex digit after it,
// so a first heading starting with A to F would need the literal split after \xBF.
constexpr const char* kHeader =
    "\xEF\xBB\xBFWaktu;No Transaksi;Kasir;Member;Item;Penjualan Kotor;Diskon Promo;Potongan Point;Penjualan "
    "Bersih;Status\r\n";

TEST_F(LaporanExport, FebruaryWithEveryStatusIsWrittenByteForByte) {
  auto r = ekspor(laporan_filter("2025-02-01", "2025-02-28", {{"status", "semua"}}));
  ASSERT_TRUE(r) << r.error();
  // Doubled braces are literal ones to fmt. The path goes in unescaped, so the comparison holds as
  // long as it has no character that Json must escape.
  EXPECT_EQ(r->dump(), fmt::format(R"({{"path":"{}","rows":2}})", path_.string()));
  // Newest sale first. The net amount is gross less promotion and points, 10000 - 0 - 500 = 9500,
  // and a void sale keeps its amounts.
  EXPECT_EQ(file(), std::string(kHeader) +
                        "2025-02-10 09:00:00;INV-20250210-0001;Admin;;1;5000;0;0;5000;void\r\n"
                        "2025-02-03 10:00:00;INV-20250203-0001;Admin;;2;10000;0;500;9500;selesai\r\n");
}

TEST_F(LaporanExport, NamesThatLookLikeFormulasAreGuardedAndQuoted) {
  db_.exec("INSERT INTO member (id_member, kode_member, nama) VALUES (7, 'M7', '=HYPERLINK(1;2)')");
  db_.exec("UPDATE users SET name = '-Kasir' WHERE id = 2");
  // The negative total shows that the guard looks at text cells only: -300 stays a number, while
  // the cashier's name with the same first character gets an apostrophe.
  insert_sale(db_, {"INV-20250305-0001", "2025-03-05 12:00:00", 2, 1, -300, "selesai", 0, 0, 7});
  ASSERT_TRUE(ekspor(laporan_filter("2025-03-05", "2025-03-05")));
  // The member's name is also put in double quotes, around the apostrophe, because its semicolon
  // would otherwise split the cell. The cashier's name has no semicolon and stays unquoted.
  EXPECT_EQ(file(),
            std::string(kHeader) +
                "2025-03-05 12:00:00;INV-20250305-0001;'-Kasir;\"'=HYPERLINK(1;2)\";1;-300;0;0;-300;selesai\r\n");
}

TEST_F(LaporanExport, FiveHundredAndFiveHundredAndOneSalesAreAllWritten) {
  for (int n : {500, 501}) {
    // The second round uses the same sale numbers again, so the first round's rows must go; they
    // would also raise the count.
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
    // One line end per sale and one for the header. An export that stopped after 500 sales would
    // pass the first round and fail the second.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), n + 1);
    // Newest first, as the report lists them.
    EXPECT_EQ(bytes.substr(std::string(kHeader).size(), 19),
              fmt::format("2025-05-01 10:{:02}:{:02}", (n - 1) / 60, (n - 1) % 60));
  }
}

TEST_F(LaporanExport, RefusalsComeInOrderAndLeaveTheOldFile) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before an export runs.
  std::ofstream(path_) << "lama";
  Json feb = laporan_filter("2025-02-01", "2025-02-28");
  // Each call here has more than one fault, except the last, so the message shows which check runs
  // first: the actor, then the period, then the report type. The type is case-sensitive, and
  // "Penjualan" is unknown.
  EXPECT_EQ(ekspor(feb, "Penjualan", kReportKasir).error(), "Aksi ini hanya untuk Admin");
  EXPECT_EQ(ekspor(laporan_filter("2025-02-01", "2026-02-28"), "Penjualan").error(), "Rentang maksimal 366 hari");
  EXPECT_EQ(ekspor(feb, "Penjualan").error(), "Jenis laporan tidak dikenal");
  EXPECT_EQ(file(), "lama");

  // The parent directory does not exist. The export does not create it and passes on the system's
  // message.
  path_ = fixture_.dir().path() / "tidak-ada" / "x.csv";
  auto r = ekspor(feb);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal menulis " + path_.string() + ": No such file or directory");

  // A relative path is turned down as an invalid argument, with a message that names the argument
  // and the command, unlike the report's own refusals.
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

TEST_F(LaporanExport, ProfitAndLossIsNineRowsAndOnePerExpenseCategory) {
  auto r = ekspor_as("laba_rugi", laporan_filter("2025-02-01", "2025-02-28"), nullptr, true);
  ASSERT_TRUE(r) << r.error();
  // Nine fixed rows and one for the category Sewa. Gross profit is 4500 - 2000 = 2500, and net
  // profit 2500 - 1000 - 9000 = -7500. The category is stored with blanks around it and is trimmed
  // here, while the expense list writes it as stored.
  EXPECT_EQ((*r)["rows"], 10);
  EXPECT_EQ(file(),
            "\xEF\xBB\xBFUraian;Jumlah\r\n"
            "Penjualan Kotor (harga normal);5000\r\n"
            "Diskon Promo;0\r\n"
            "Potongan Point;500\r\n"
            "PENJUALAN BERSIH;4500\r\n"
            "HPP;2000\r\n"
            "LABA KOTOR;2500\r\n"
            "Biaya: Sewa;1000\r\n"
            "Total Biaya Operasional;1000\r\n"
            "Kerugian Stok;9000\r\n"
            "LABA BERSIH;-7500\r\n");
  // The category follows a fixed label, so a formula-like name is not guarded.
  db_.exec("UPDATE pengeluaran SET kategori = '=1+1'");
  ASSERT_TRUE(ekspor_as("laba_rugi", laporan_filter("2025-02-01", "2025-02-28"), nullptr, false));
  // With the flag off the stock loss row is still there, as 0, so the number of rows does not
  // depend on it.
  EXPECT_NE(file().find("Biaya: =1+1;1000\r\nTotal Biaya Operasional;1000\r\nKerugian Stok;0\r\n"), std::string::npos);
}

TEST_F(LaporanExport, ProfitAndLossWithBlanksAroundTheDatesWritesThePeriodsExpensesOnly) {
  seed_january_expenses();
  // The blanks must be trimmed before the dates are used. Compared as text, a leading blank sorts
  // before any digit, so an untrimmed end date would shut out every expense.
  ASSERT_TRUE(ekspor_as("laba_rugi", laporan_filter(" 2025-01-01 ", " 2025-01-31 "), nullptr, false));
  EXPECT_EQ(file(),
            "\xEF\xBB\xBFUraian;Jumlah\r\n"
            "Penjualan Kotor (harga normal);0\r\n"
            "Diskon Promo;0\r\n"
            "Potongan Point;0\r\n"
            "PENJUALAN BERSIH;0\r\n"
            "HPP;0\r\n"
            "LABA KOTOR;0\r\n"
            "Biaya: Gaji;100000\r\n"
            "Biaya: Listrik;23800\r\n"
            "Total Biaya Operasional;123800\r\n"
            "Kerugian Stok;0\r\n"
            "LABA BERSIH;-123800\r\n");
}

TEST_F(LaporanExport, SaleLinesAreWrittenOldestFirstWhateverTheMode) {
  // This list runs oldest first, the reverse of the sales export. Flags are "Ya" when true and
  // blank when false, and the sale without a member leaves that cell blank.
  const std::string expected =
      "\xEF\xBB\xBFWaktu;No Transaksi;Status;Kasir;Member;Kode;Produk;Kategori;Satuan;Qty;Qty Dasar;Harga Jual;"
      "Subtotal;Harga Beli;HPP;Laba;Bonus;HPP Estimasi\r\n"
      "2025-02-03 10:00:00;INV-20250203-0001;selesai;Admin;;P1;Kopi;Minuman;PCS;2;2;5000;10000;2500;5000;5000;;\r\n"
      "2025-03-03 09:00:00;INV-20250303-0001;selesai;Kasir;;P1;Kopi;Minuman;DUS;1;10;42000;42000;25000;25000;17000;;"
      "\r\n"
      "2025-03-03 09:00:00;INV-20250303-0001;selesai;Kasir;;P1;Kopi;Minuman;PCS;1;1;0;0;2500;2500;-2500;Ya;\r\n";
  // No mode, the line mode and an unknown mode give the same file.
  for (Json mode : {Json(nullptr), Json("baris"), Json("hari")}) {
    auto r = ekspor_as("penjualan_detail", laporan_filter("2025-02-01", "2025-03-31"), mode, false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["rows"], 3);
    EXPECT_EQ(file(), expected) << mode;
  }
  db_.exec("UPDATE data_produk SET nama_produk = '@Kopi'");
  ASSERT_TRUE(ekspor_as("penjualan_detail", laporan_filter("2025-02-01", "2025-03-31"), "produk", false));
  // The product group adds up the three lines: quantity 2 + 10 + 1 = 13, cost 5000 + 25000 + 2500
  // = 32500, margin 19500 / 52000 = 37.5 percent. The label starts with the product code, so the @
  // is not at the front of the cell and gets no apostrophe.
  EXPECT_EQ(file(),
            "\xEF\xBB\xBFNama;Kategori;Qty Dasar;Penjualan;HPP;Laba;Margin %\r\n"
            "P1 \xE2\x80\x94 @Kopi;Minuman;13;52000;32500;19500;37.5\r\n");
}

TEST_F(LaporanExport, GrossProfitByDayWritesWholeMarginsWithoutAFraction) {
  auto r = ekspor_as("laba_kotor", laporan_filter("2025-02-01", "2025-02-28"), nullptr, false);
  ASSERT_TRUE(r) << r.error();
  // With no mode the rows are by day. The margin that the Json report gives as 50.0 is written as
  // 50, and this type has two flag columns that the grouped sales detail lacks.
  EXPECT_EQ(file(),
            "\xEF\xBB\xBFNama;Kategori;Qty Dasar;Penjualan;HPP;Laba;Margin %;Rugi;Di Bawah Modal\r\n"
            "2025-02-03;;2;10000;5000;5000;50;;\r\n");
}

TEST_F(LaporanExport, ExpensesAreWrittenNewestFirstWithTheirVoidReason) {
  db_.exec(R"SQL(
INSERT INTO pengeluaran (id_pengeluaran, deskripsi, nominal, tanggal, kategori, id_user, status, void_reason) VALUES
  (2, '+62 pulsa', 50, '2025-02-25', 'Lain-lain', NULL, 'void', '=salah');
)SQL");
  // The user filter has no effect on expenses: the row without a user is listed although the
  // filter asks for user 9.
  auto r = ekspor_as("biaya", laporan_filter("2025-02-01", "2025-02-28", {{"status", "semua"}, {"id_user", 9}}),
                     nullptr, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["rows"], 2);
  EXPECT_EQ(file(),
            "\xEF\xBB\xBFTanggal;Kategori;Keterangan;Jumlah;Pencatat;Status;Alasan Void\r\n"
            "2025-02-25;Lain-lain;'+62 pulsa;50;;void;'=salah\r\n"
            "2025-02-20; Sewa ;Sewa kios Februari;1000;Admin;aktif;\r\n");
  // Without a status the void expense drops out, as void sales do.
  ASSERT_TRUE(ekspor_as("biaya", laporan_filter("2025-02-01", "2025-02-28"), nullptr, false));
  EXPECT_EQ(file(),
            "\xEF\xBB\xBFTanggal;Kategori;Keterangan;Jumlah;Pencatat;Status;Alasan Void\r\n"
            "2025-02-20; Sewa ;Sewa kios Februari;1000;Admin;aktif;\r\n");
}

TEST_F(LaporanExport, AnEmptyPeriodWritesTheHeaderOnly) {
  auto r = ekspor(laporan_filter("2024-01-01", "2024-01-31"));
  ASSERT_TRUE(r);
  // An empty period is a success with 0 rows, and the file is still written.
  EXPECT_EQ((*r)["rows"], 0);
  EXPECT_EQ(file(), kHeader);
}

}  // namespace
}  // namespace orven::test
