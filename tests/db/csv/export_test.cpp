// The CSV export: each kind's bytes, the cells of stored values, the date
// range, the formula guard, and the refusals that write nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/csv.h"
#include "test_support/app_fixture.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

namespace fs = std::filesystem;

// These are user ids. They happen to equal the levels the constructor passes beside them, 1 for an
// admin and 2 for a cashier.
constexpr std::int64_t kCsvExportAdmin = 1;
constexpr std::int64_t kCsvExportKasir = 2;
// The UTF-8 byte order mark that the expected files start with.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Gives each test a fresh application with two users and a small stock of products. Tests run the
// export as a command through ekspor() or exported(), then compare the file at path_ with the
// expected bytes; db_ is a direct connection for adding rows and reading the audit log.
class CsvExport : public ::testing::Test {
 protected:
  CsvExport() : db_(fixture_.open()) {
    fixture_.add_user(kCsvExportAdmin, 1, true);
    fixture_.add_user(kCsvExportKasir, 2, true);
    // The rows cover the odd shapes. Product 101 has no category, brand or unit; 102 is inactive
    // with a brand of two spaces; 100 has two units, the larger inserted first, and a barcode that
    // differs from its code just in case. Several texts start with a formula character.
    db_.exec(R"(
      INSERT INTO kategori (id_kategori, nama_kategori, urutan) VALUES (10, 'Minuman', 2), (11, '=Bahaya', 1);
      INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (50, 'Botol'), (51, 'Dus'), (52, 'Pak');
      INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar, merk, is_active) VALUES
        (100, 10, 'AIR-1', 'Air Mineral', 48, 'Aqua', 1),
        (101, NULL, '-X1', '@Kopi', 0, NULL, 1),
        (102, 11, 'B2', 'beras', 5, '  ', 0);
      INSERT INTO data_produk_satuan (id, id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi) VALUES
        (201, 100, 51, '899001', 55000, 66000, 24),
        (200, 100, 50, 'air-1', 2500, 3000, 1),
        (202, 102, 52, NULL, 10000, 12000, 1);
    )");
  }

  // Entries of `extra` are added to the basic arguments and replace those with the same key.
  Result<Json> ekspor(std::string_view entity, Json extra = Json::object(), std::int64_t actor = kCsvExportAdmin) {
    Json args = {{"actorId", actor}, {"entity", entity}, {"path", path_.string()}};
    for (auto& [k, v] : extra.items()) args[k] = v;
    return fixture_.run("db_csv_export", args);
  }

  // The file of a successful export; fails the test otherwise.
  std::string exported(std::string_view entity, Json extra = Json::object()) {
    // Removing the last export first keeps a failed run from being judged by an older file.
    fs::remove(path_);
    auto r = ekspor(entity, std::move(extra));
    EXPECT_TRUE(r) << entity << ": " << (r ? "" : r.error());
    return fs::exists(path_) ? read_file(path_) : std::string();
  }

  // Counts the audit entries of exports alone, so that entries of other actions do not matter.
  std::int64_t export_audit_rows() {
    return db_.query("SELECT COUNT(*) FROM audit_log WHERE aksi = 'csv.export'").single_int64();
  }

  // Three sales around 1 February 2025: one a second before it, one at its first second and one at
  // the first second after it. INV-1 names a user who does not exist and INV-2 has a line for a
  // missing product, 999. Detail 2 is inserted before detail 1, so that the export's order cannot
  // come from the insertion.
  void add_sales() {
    db_.exec(R"(
      INSERT INTO member (id_member, kode_member, nama) VALUES (7, 'M7', '+Budi');
      INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, diskon, bayar, diterima, id_user,
                             status, void_reason, created_at) VALUES
        ('INV-2', 7, 2, 2.5, 0, 5000, 5000, 1, 'void', 'salah; input', '2025-02-01 00:00:00'),
        ('INV-1', NULL, 1, 1e20, 0, 3000, 3000, 99, 'selesai', NULL, '2025-01-31 23:59:59'),
        ('INV-3', NULL, 1, 3000, 0, 3000, 3000, 1, 'selesai', NULL, '2025-02-02 00:00:00');
      INSERT INTO penjualan_detail (id_penjualan_detail, id_penjualan, id_produk, id_satuan, harga_jual, jumlah,
                                    subtotal) VALUES
        (2, 'INV-2', 999, 52, 1000, 1, 1000),
        (1, 'INV-2', 100, 50, 3000, 1, 3000),
        (3, 'INV-1', 100, 50, 3000, 1, 3000);
      INSERT INTO supplier (id_supplier, nama, alamat, telepon) VALUES (3, 'PT Sumber', NULL, '+62 21 555');
      INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur, status, created_at)
        VALUES (5, 3, 4, 10000, '-F/01', 'selesai', '2025-02-01 08:00:00');
    )");
  }

  // The order of these members matters: db_ and path_ are both initialised from fixture_, which
  // therefore has to be declared first and is destroyed last.
  AppFixture fixture_;
  db::Db db_;
  fs::path path_ = fixture_.dir().path() / "ekspor.csv";
};

TEST_F(CsvExport, ProductsInTheImportLayoutByteForByte) {
  auto r = ekspor("produk");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"path":")" + path_.string() + R"(","rows":3})");
  // The largest product has two units, yet the header holds three unit slots. Unit order follows
  // the conversion, so Botol (1) fills the base columns and Dus (24) the second slot. The product
  // without units keeps its row with empty unit cells, and the inactive one is listed too.
  EXPECT_EQ(read_file(path_),
            std::string(kBom) +
                "kode_produk;nama_produk;kategori;merk;satuan_dasar;harga_beli;harga_jual;barcode;"
                "stok_awal;satuan_2;konversi_2;harga_beli_2;harga_jual_2;barcode_2;satuan_3;"
                "konversi_3;harga_beli_3;harga_jual_3;barcode_3\r\n"
                "'-X1;'@Kopi;;;;;;;0;;;;;;;;;;\r\n"
                "AIR-1;Air Mineral;Minuman;Aqua;Botol;2500;3000;air-1;48;Dus;24;55000;66000;899001;;;;;"
                "\r\n"
                "B2;beras;'=Bahaya;  ;Pak;10000;12000;;5;;;;;;;;;;\r\n");
}

TEST_F(CsvExport, ProductUnitSlotsGrowWithTheLargestProductAndStopAtTwenty) {
  // Gives product 101 units S0 to S20 with conversions 1 to 21, one more than the layout holds. In
  // the second statement ?2 serves as both prices and as the conversion.
  for (int i = 0; i < 21; ++i) {
    db_.query("INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (?1, ?2)")
        .bind_all(300 + i, "S" + std::to_string(i))
        .run();
    db_.query(
           "INSERT INTO data_produk_satuan (id_produk, id_satuan, harga_beli, harga_jual, konversi) "
           "VALUES (101, ?1, ?2, ?2, ?2)")
        .bind_all(300 + i, i + 1)
        .run();
  }
  std::string file = exported("produk");
  std::string header = file.substr(0, file.find("\r\n"));
  EXPECT_TRUE(header.ends_with(";satuan_20;konversi_20;harga_beli_20;harga_jual_20;barcode_20")) << header;
  // The 2 skips the header's line break. Product 101 is the first row because its name, '@Kopi',
  // sorts before the letters.
  std::string first_row = file.substr(header.size() + 2, file.find("\r\n", header.size() + 2) - header.size() - 2);
  // Nine columns up to stok_awal plus five for each of units 2 to 20 make 104 columns, hence 103
  // separators. The row must have as many as the header, or its cells would shift.
  EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 9 + 19 * 5 - 1);
  EXPECT_EQ(std::count(first_row.begin(), first_row.end(), ';'), 9 + 19 * 5 - 1);
  // The twentieth unit (konversi 20) is the last one written.
  EXPECT_TRUE(first_row.ends_with(";S19;20;20;20;")) << first_row;
}

TEST_F(CsvExport, ProductsInTheOnlineEditionLayoutOneRowPerUnit) {
  // This layout differs from the import one on the same rows: product 101 has no unit and so no
  // row, the blank brand becomes "-", and the barcode 'air-1', equal to the code AIR-1 but for
  // case, is left empty.
  EXPECT_EQ(exported("produk_web"),
            std::string(kBom) +
                "Kode Item;Barcode;Nama;Kategori;Merk;Stok (info saja);Konversi;Status (info saja);Satuan;Harga Beli;"
                "Harga Jual\r\n"
                "AIR-1;;Air Mineral;Minuman;Aqua;48;1;Aktif;Botol;2500;3000\r\n"
                "AIR-1;899001;Air Mineral;Minuman;Aqua;48;24;Aktif;Dus;55000;66000\r\n"
                "B2;;beras;'=Bahaya;-;5;1;Discontinue;Pak;10000;12000\r\n");
}

TEST_F(CsvExport, UndatedKindsByteForByte) {
  // Unit row 203 gives product 102 a second unit with conversion 1, which makes its base unit
  // ambiguous. Member 2 has neither code, address nor telephone, to show that NULL becomes an
  // empty cell.
  db_.exec(R"(
    INSERT INTO member (id_member, kode_member, nama, alamat, telepon) VALUES
      (1, 'MBR-000001', 'budi', 'Jl. A; No "1"', '+6281234'), (2, NULL, 'Ani', NULL, NULL);
    INSERT INTO supplier (id_supplier, nama, alamat, telepon) VALUES (1, 'Sumber', NULL, '021-555');
    INSERT INTO data_produk_satuan (id, id_produk, id_satuan, harga_beli, harga_jual, konversi) VALUES
      (203, 102, 50, 9000, 11000, 1);
  )");
  struct Case {
    std::string_view entity;
    std::string body;
  };
  // Product 101 shows what a missing unit gives in the stock list: an empty unit name and prices
  // of 0. The member's address holds both a separator and quotes, so it is quoted and its inner
  // quotes are doubled.
  const Case cases[] = {
      {"stok",
       "kode_produk;nama_produk;satuan_dasar;stok_dasar;harga_beli;harga_jual\r\n"
       "'-X1;'@Kopi;;0;0;0\r\n"
       "AIR-1;Air Mineral;Botol;48;2500;3000\r\n"
       // Two unit rows share the smallest conversion: one row each.
       "B2;beras;Pak;5;10000;12000\r\n"
       "B2;beras;Botol;5;9000;11000\r\n"},
      // Names sort ignoring case: "Ani" before "budi".
      {"member",
       "kode_member;nama;alamat;telepon\r\n"
       ";Ani;;\r\n"
       "MBR-000001;budi;\"Jl. A; No \"\"1\"\"\";+6281234\r\n"},
      {"supplier", "nama;alamat;telepon\r\nSumber;;021-555\r\n"},
      {"kategori", "nama_kategori;urutan\r\n'=Bahaya;1\r\nMinuman;2\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(exported(c.entity), std::string(kBom) + c.body) << c.entity;
}

TEST_F(CsvExport, DatedKindsKeepTheRangeAndReadReals) {
  add_sales();
  // Both ends name the same day, the second with blanks and single digits. The range must run from
  // 00:00:00 to 23:59:59 of that day, which leaves INV-2 alone.
  Json february = {{"dateStart", "2025-02-01"}, {"dateEnd", " 2025-2-1 "}};
  EXPECT_EQ(exported("penjualan", february),
            std::string(kBom) +
                "id_penjualan;tanggal;kasir;member;total_item;total_harga;diskon;bayar;diterima;status;alasan_void\r\n"
                "INV-2;2025-02-01 00:00:00;User 1;'+Budi;2;2.5;0;5000;5000;void;\"salah; input\"\r\n");
  // Detail 1 comes before detail 2 although it was inserted later. The missing product 999 gets an
  // empty code and a placeholder name, while its unit, which does exist, is still named.
  EXPECT_EQ(exported("penjualan_detail", february),
            std::string(kBom) +
                "id_penjualan;tanggal;kode_produk;nama_produk;satuan;harga_jual;jumlah;subtotal;status\r\n"
                "INV-2;2025-02-01 00:00:00;AIR-1;Air Mineral;Botol;3000;1;3000;void\r\n"
                "INV-2;2025-02-01 00:00:00;;Produk Dihapus;Pak;1000;1;1000;void\r\n");
  EXPECT_EQ(exported("pembelian", february),
            std::string(kBom) +
                "id_pembelian;tanggal;no_faktur;supplier;total_item;total_harga;status\r\n"
                "5;2025-02-01 08:00:00;'-F/01;PT Sumber;4;10000;selesai\r\n");
  // No dates: everything; a whole real beyond 64 bits saturates; a missing cashier is empty.
  std::string all = exported("penjualan", {{"dateStart", nullptr}, {"dateEnd", ""}});
  EXPECT_NE(all.find("\r\nINV-1;2025-01-31 23:59:59;;;1;9223372036854775807;0;3000;3000;selesai;\r\nINV-2;"),
            std::string::npos)
      << all;
  EXPECT_TRUE(all.ends_with("\r\nINV-3;2025-02-02 00:00:00;User 1;;1;3000;0;3000;3000;selesai;\r\n")) << all;
}

TEST_F(CsvExport, DateRangeRulesAndTheirMessages) {
  struct Case {
    // An empty optional stands for a date that was not given.
    std::optional<std::string> start, end;
    std::string expected;  // "start|end" or the message
  };
  // Blanks are trimmed and parts padded, so " 2025-3-5 " becomes 2025-03-05, and a blank end
  // counts as none. 2025-02-30 fails as a day that does not exist, whereas 2024-02-29 is a real
  // leap day and so fails on the order of the dates alone.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "1970-01-01 00:00:00|2999-12-31 23:59:59"},
      {" 2025-3-5 ", "  ", "2025-03-05 00:00:00|2999-12-31 23:59:59"},
      {"2025-02-01", "2025-02-01", "2025-02-01 00:00:00|2025-02-01 23:59:59"},
      {"2025-02-30", std::nullopt, "Tanggal awal tidak valid (gunakan YYYY-MM-DD)"},
      {"2025-01-01x", std::nullopt, "Tanggal awal tidak valid (gunakan YYYY-MM-DD)"},
      {std::nullopt, "2025/01/01", "Tanggal akhir tidak valid (gunakan YYYY-MM-DD)"},
      {"2025-02-01", "2025-01-31", "Tanggal akhir lebih awal dari tanggal awal"},
      {"2024-02-29", "2024-02-28", "Tanggal akhir lebih awal dari tanggal awal"},
  };
  for (const Case& c : cases) {
    auto r = db::export_date_range(c.start, c.end);
    EXPECT_EQ(r ? r->first + "|" + r->second : r.error(), c.expected) << c.start.value_or("-");
  }
  // Through the command: a dated kind refuses before reading, an undated one ignores the dates.
  auto refused = ekspor("pembelian", {{"dateStart", "kemarin"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tanggal awal tidak valid (gunakan YYYY-MM-DD)");
  // The refusal comes before the target is created.
  EXPECT_FALSE(fs::exists(path_));
  // The same bad start date passes here, since categories carry no date.
  EXPECT_TRUE(ekspor("kategori", {{"dateStart", "kemarin"}, {"dateEnd", "2000-01-01"}}));
}

TEST_F(CsvExport, StoredValuesBecomeCellsByTheirType) {
  struct Case {
    std::string_view sql;
    std::string expected;
  };
  // Whole reals lose their decimal point, and others are written without an exponent. Whole values
  // outside 64 bits are clamped: 9223372036854775808.0 is 2^63, one above the largest integer,
  // while -2^63 fits exactly. 9e999 is read as infinity and clamped as well. A blob gives an empty
  // cell, and a byte that is not UTF-8 becomes U+FFFD.
  const Case cases[] = {
      {"SELECT 12.0", "12"},
      {"SELECT 2.5", "2.5"},
      {"SELECT -0.5", "-0.5"},
      {"SELECT 0.1", "0.1"},
      {"SELECT 1e-7", "0.0000001"},
      {"SELECT 123456.789", "123456.789"},
      {"SELECT -0.0", "0"},
      {"SELECT 1e20", "9223372036854775807"},
      {"SELECT -1e20", "-9223372036854775808"},
      {"SELECT 9223372036854775808.0", "9223372036854775807"},
      {"SELECT -9223372036854775808.0", "-9223372036854775808"},
      {"SELECT 9e999", "9223372036854775807"},
      {"SELECT -42", "-42"},
      {"SELECT NULL", ""},
      {"SELECT x'41'", ""},
      {"SELECT CAST(x'41FF42' AS TEXT)",
       "A\xEF\xBF\xBD"
       "B"},
      {"SELECT 'teks'", "teks"},
  };
  for (const Case& c : cases) {
    db::Query q = db_.query(c.sql);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(db::cell_text(q, 0), c.expected) << c.sql;
    EXPECT_EQ(db::cell_text(q, 1), "") << c.sql;  // past the last column
  }
  // The digits are the fewest that read back as the same double. Here that takes 17, so a fixed 15
  // or 16 would merge neighbouring values.
  EXPECT_EQ(db::real_cell_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(db::real_cell_text(std::nextafter(1.0, 2.0)), "1.0000000000000002");
}

TEST_F(CsvExport, FormulaLikeCellsAreGuardedInFreeTextAndOutsideValidNumbersAndPhones) {
  struct Case {
    std::string text;
    std::string as_name;   // a guarded column (the member's name)
    std::string as_phone;  // an unguarded one (the member's telephone)
  };
  // The guard is an apostrophe before the text. Plain negative numbers such as -5 go without it in
  // both columns, and a telephone such as +62812 goes without it in the telephone column alone.
  // With "\r=1+1" the guard is added first and the carriage return then forces quotes, so the
  // apostrophe stands inside them.
  const Case cases[] = {
      {"=1+1", "'=1+1", "'=1+1"},
      {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
      {"+62812", "'+62812", "+62812"},
      {"+62 (21) 555-0101", "'+62 (21) 555-0101", "+62 (21) 555-0101"},
      // A telephone's start before a formula: guarded in every column.
      {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
      {"+1/2", "'+1/2", "'+1/2"},
      {"+1+1", "'+1+1", "'+1+1"},
      {"+1-1", "'+1-1", "'+1-1"},
      {"+1 - 1", "'+1 - 1", "'+1 - 1"},
      {"+(62)-812", "'+(62)-812", "'+(62)-812"},
      {"+62 812-3456", "'+62 812-3456", "+62 812-3456"},
      {"+62 21 555", "'+62 21 555", "+62 21 555"},
      // A spreadsheet skips a leading tab or carriage return and reads on.
      {"\t=1+1", "'\t=1+1", "'\t=1+1"},
      {"\t+62812", "'\t+62812", "'\t+62812"},
      {"\r=1+1", "\"'\r=1+1\"", "\"'\r=1+1\""},
      {"\t5", "'\t5", "'\t5"},
      {"+ ()-", "'+ ()-", "'+ ()-"},
      {"+x", "'+x", "'+x"},
      {"+", "'+", "'+"},
      {"-", "'-", "'-"},
      {"-5", "-5", "-5"},
      {"-2.5", "-2.5", "-2.5"},
      {"-1+1", "'-1+1", "'-1+1"},
      {"-x", "'-x", "'-x"},
      {" =1", " =1", " =1"},
      {"0812-555", "0812-555", "0812-555"},
      {"", "", ""},
  };
  std::string expected = "kode_member;nama;alamat;telepon\r\n";
  int id = 0;
  for (const Case& c : cases) {
    ++id;
    // ?3 fills both name and telephone, so one row tests the guarded and the unguarded column with
    // the same text.
    db_.query("INSERT INTO member (id_member, kode_member, nama, telepon) VALUES (?1, ?2, ?3, ?3)")
        .bind_all(id, "K" + std::to_string(100 + id), c.text)
        .run();
  }
  // The rows come back ordered by name; read them by code instead.
  std::string file = exported("member");
  id = 0;
  for (const Case& c : cases) {
    ++id;
    // The unique code picks out the row, and the line breaks at both ends make the match cover it
    // whole, so stray characters after the telephone would fail. The empty cell between is the
    // address, which was not set.
    std::string line = "\r\nK" + std::to_string(100 + id) + ";" + c.as_name + ";;" + c.as_phone + "\r\n";
    EXPECT_NE(file.find(line), std::string::npos) << c.text << " in " << file;
  }
}

TEST_F(CsvExport, HiddenCharactersAStoredTextStillHoldsAreNotWrittenOut) {
  // Rows a file from before the name check could have left: no writer takes
  // such a text today, and the export writes none of its hidden characters.
  struct Case {
    std::string text;
    std::string as_name;   // a guarded column (the member's name)
    std::string as_phone;  // an unguarded one (the member's telephone)
  };
  const Case cases[] = {
      {"Ko\u202Epi", "Kopi", "Kopi"},
      {"Ko\u200Bpi", "Kopi", "Kopi"},
      {"Ko\xEF\xBF\xBEpi\xEF\xBF\xBF", "Kopi", "Kopi"},
      {"Ko\x1b[31mpi\x07", "Ko[31mpi", "Ko[31mpi"},
      {"Ko\u00ADpi\u2066\uFEFF", "Kopi", "Kopi"},
      // A hidden character before a formula hides it from no guard.
      {"\u200B=1+1", "'=1+1", "'=1+1"},
      {"\u202E+62812", "'+62812", "+62812"},
      // Line breaks and tabs are text, quoted as ever.
      {"dua\nbaris\tA", "\"dua\nbaris\tA\"", "\"dua\nbaris\tA\""},
  };
  int id = 0;
  for (const Case& c : cases) {
    ++id;
    // Inserted straight into the table, past the commands that would check the name.
    db_.query("INSERT INTO member (id_member, kode_member, nama, telepon) VALUES (?1, ?2, ?3, ?3)")
        .bind_all(id, "K" + std::to_string(100 + id), c.text)
        .run();
  }
  std::string file = exported("member");
  id = 0;
  for (const Case& c : cases) {
    ++id;
    std::string line = "\r\nK" + std::to_string(100 + id) + ";" + c.as_name + ";;" + c.as_phone + "\r\n";
    EXPECT_NE(file.find(line), std::string::npos) << c.text << " in " << file;
  }
}

TEST_F(CsvExport, TheAuditRowNamesTheKindAndTheRowCount) {
  ASSERT_TRUE(ekspor("kategori"));
  // Filtered by action, so the first step finds the export's entry and the failing second step
  // below proves that there is one and no more.
  db::Query q = db_.query("SELECT user_id, tabel, ref_id, detail FROM audit_log WHERE aksi = 'csv.export'");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.int64(0), kCsvExportAdmin);
  EXPECT_EQ(q.text(1), "kategori");
  EXPECT_EQ(q.text(2), "0");
  // The two categories added by the constructor.
  EXPECT_EQ(q.text(3), R"({"rows":2})");
  EXPECT_FALSE(q.step());
}

TEST_F(CsvExport, RefusalsWriteNoFileAndNoAuditRow) {
  // The real data folder of the running application, used below as a target that has to be refused
  // although it exists.
  fs::path data_dir = db::get_data_dir(fixture_.app());
  fs::path missing_folder = fixture_.dir().path() / "tidak-ada" / "ekspor.csv";
  struct Case {
    std::string_view entity;
    std::int64_t actor;
    fs::path path;
    std::string message;
  };
  // Each case breaks one rule and keeps the others, so the message shows which check refused it.
  // Actor 42 was never added and is answered like a cashier, and "Kategori" shows that kinds are
  // matched with their case.
  const Case cases[] = {
      {"kategori", kCsvExportKasir, path_, "Aksi ini hanya untuk Admin"},
      {"kategori", 42, path_, "Aksi ini hanya untuk Admin"},
      {"Kategori", kCsvExportAdmin, path_, "Jenis data ekspor tidak dikenal"},
      {"kategori", kCsvExportAdmin, missing_folder,
       "Gagal menulis " + missing_folder.string() + ": No such file or directory"},
      {"kategori", kCsvExportAdmin, data_dir / "ekspor.csv",
       "Gagal menulis " + (data_dir / "ekspor.csv").string() + ": Tidak dapat menulis ke folder data aplikasi"},
  };
  for (const Case& c : cases) {
    auto r = fixture_.run("db_csv_export", {{"actorId", c.actor}, {"entity", c.entity}, {"path", c.path.string()}});
    ASSERT_FALSE(r) << c.entity;
    EXPECT_EQ(r.error(), c.message);
    // Checked after each case, since three of them share path_ and a file left by one would hide
    // which refusal wrote it.
    EXPECT_FALSE(fs::exists(c.path)) << c.path;
  }
  // Counted once after all the cases, so a single entry from one of them fails the test.
  EXPECT_EQ(export_audit_rows(), 0);
}

}  // namespace
}  // namespace orven::test
