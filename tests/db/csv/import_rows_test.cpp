// The row rules of the CSV import: each entity's create, update and skip,
// the messages a row carries, the update merge of product units, and the
// statements each lookup runs.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/csv.h"
#include "db/produk.h"
#include "test_support/app_fixture.h"
#include "test_support/test_db.h"

namespace orven::test {
namespace {

// Ids of the two users that the fixture's constructor adds; the writer refuses rows imported under
// the second one.
constexpr std::int64_t kRowsAdmin = 1;
constexpr std::int64_t kRowsKasir = 2;
// Nine base columns, then five for each further unit: 19 in all. Test rows may stop early, since
// cells missing at the end of a row count as empty.
constexpr std::string_view kRowsProdukHeader =
    "kode_produk;nama_produk;kategori;merk;satuan_dasar;harga_beli;harga_jual;barcode;stok_awal;"
    "satuan_2;konversi_2;harga_beli_2;harga_jual_2;barcode_2;satuan_3;konversi_3;harga_beli_3;harga_jual_3;barcode_3";

// Gives each test a database of its own with an admin and a cashier. A test seeds rows through
// db_, runs import() on a text, and then checks both the report and the stored rows.
class CsvImportRows : public ::testing::Test {
 protected:
  CsvImportRows() : db_(fixture_.open()) {
    fixture_.add_user(kRowsAdmin, 1, true);
    fixture_.add_user(kRowsKasir, 2, true);
  }

  // The file's rows applied and committed, as the real pass does.
  db::CsvImportReport import(db::CsvEntity entity, const std::string& text, bool update,
                             std::int64_t actor = kRowsAdmin) {
    // Goes through the same steps in the same order for each entity: parse, check the headers,
    // open a transaction, apply the rows. import_csv_rows works inside the transaction its caller
    // opened and leaves ending it to that caller.
    auto parsed = db::parse_csv_file(text);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    EXPECT_TRUE(db::check_csv_headers(entity, *parsed).empty());
    db::Transaction tx(db_, db::Transaction::Mode::Immediate);
    db::CsvImportReport report = db::import_csv_rows(db_, actor, entity, *parsed, update);
    // The commit does not depend on the report's error count, so good rows beside failing ones are
    // stored and a test can query both.
    tx.commit();
    return report;
  }

  // Plain pairs let a test compare the complete error list, with order and line numbers, in one
  // expectation.
  std::vector<std::pair<std::uint64_t, std::string>> errors(const db::CsvImportReport& r) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const auto& e : r.errors) out.emplace_back(e.line, e.message);
    return out;
  }

  std::int64_t count(const std::string& sql) { return db_.query(sql).single_int64(); }
  // The placeholder makes a query without a result fail the comparison with a readable value.
  std::string text(const std::string& sql) { return db_.query(sql).first_text().value_or("<none>"); }

  // One product row: the given cells after the header's first columns.
  static std::string produk_file(std::initializer_list<std::string> rows) {
    std::string text(kRowsProdukHeader);
    for (const std::string& r : rows) text += "\n" + r;
    return text;
  }

  // Uses EXPECT because gtest's ASSERT macros cannot return a value. An unknown code marks the
  // test as failed and may give back an empty detail, so callers assert the number of units before
  // they index into them.
  db::ProdukDetail detail(std::string_view kode) {
    auto q = db_.query("SELECT id_produk FROM data_produk WHERE kode_produk = ?1");
    q.bind_all(kode);
    auto id = q.first_int64();
    EXPECT_TRUE(id) << kode;
    auto d = db::load_product_detail(db_, id.value_or(0));
    EXPECT_TRUE(d);
    return d ? *d : db::ProdukDetail{};
  }

  // Must stand before db_: members are initialised in declaration order, and db_ is opened through
  // the fixture.
  AppFixture fixture_;
  db::Db db_;
};

// ---- Categories -----------------------------------------------------------------------

TEST_F(CsvImportRows, CategoriesAreCreatedUpdatedOrSkippedByNameInAnyCase) {
  db_.exec("INSERT INTO kategori (id_kategori, nama_kategori, urutan) VALUES (5, 'Minuman', 7)");
  auto r = import(db::CsvEntity::Kategori,
                  "nama_kategori;urutan\nMINUMAN;\nSnack;3\nRoti;\n;4\nsnack;1\nKue;10000\nKue;2,5", true);
  EXPECT_EQ(r.entity, "kategori");
  EXPECT_EQ(r.total_rows, 7u);
  EXPECT_EQ(r.created, 2u);
  EXPECT_EQ(r.updated, 1u);
  EXPECT_EQ(r.kategori_dibuat, 0u);
  EXPECT_EQ(r.error_count, 4u);
  EXPECT_EQ(errors(r), (std::vector<std::pair<std::uint64_t, std::string>>{
                           {5, "Nama kategori wajib diisi"},
                           {6, "Duplikat: \"snack\" sudah muncul di baris 3"},
                           {7, "Urutan harus antara 0 dan 9999"},
                           {8, "Duplikat: \"Kue\" sudah muncul di baris 7"},
                       }));
  // The name as the row spells it; no position keeps the stored one.
  EXPECT_EQ(text("SELECT nama_kategori || '/' || urutan FROM kategori WHERE id_kategori = 5"), "MINUMAN/7");
  EXPECT_EQ(count("SELECT urutan FROM kategori WHERE nama_kategori = 'Snack'"), 3);
  // Without a position a new category goes after the last one.
  EXPECT_EQ(count("SELECT urutan FROM kategori WHERE nama_kategori = 'Roti'"), 8);

  // Skip mode finds the stored name in any case too, and the row's position 1 does not replace the
  // stored 7.
  auto skip = import(db::CsvEntity::Kategori, "nama_kategori;urutan\nminuman;1", false);
  EXPECT_EQ(skip.skipped, 1u);
  EXPECT_EQ(count("SELECT urutan FROM kategori WHERE id_kategori = 5"), 7);
}

// ---- Suppliers ------------------------------------------------------------------------

TEST_F(CsvImportRows, SuppliersKeepStoredContactsWhenTheCellIsEmpty) {
  db_.exec("INSERT INTO supplier (id_supplier, nama, alamat, telepon) VALUES (3, 'PT Sumber', 'Jl. Lama', '0811111')");
  auto r = import(db::CsvEntity::Supplier,
                  "nama;alamat;telepon\npt sumber;;0822222\nCV Baru;Jl. Baru;\n;x;y\nCV Salah;;12\n", true);
  EXPECT_EQ(r.updated, 1u);
  EXPECT_EQ(r.created, 1u);
  EXPECT_EQ(errors(r), (std::vector<std::pair<std::uint64_t, std::string>>{{4, "Nama supplier wajib diisi"},
                                                                           {5, "Nomor telepon harus 6–16 digit"}}));
  EXPECT_EQ(text("SELECT nama || '|' || alamat || '|' || telepon FROM supplier WHERE id_supplier = 3"),
            "pt sumber|Jl. Lama|0822222");
  EXPECT_EQ(text("SELECT alamat || '|' || COALESCE(telepon, 'NULL') FROM supplier WHERE nama = 'CV Baru'"),
            "Jl. Baru|NULL");

  // The telepon column may be left out of the header altogether; the header check in import()
  // still passes.
  auto skip = import(db::CsvEntity::Supplier, "nama;alamat\nPT SUMBER;Jl. Lain", false);
  EXPECT_EQ(skip.skipped, 1u);
  EXPECT_EQ(text("SELECT alamat FROM supplier WHERE id_supplier = 3"), "Jl. Lama");
}

TEST_F(CsvImportRows, ACashierIsRefusedOnEveryRowByTheWriter) {
  // The run itself is not refused here: the rows are tried one by one, and both come back with the
  // writer's message.
  auto r = import(db::CsvEntity::Supplier, "nama\nA\nB", false, kRowsKasir);
  EXPECT_EQ(r.error_count, 2u);
  EXPECT_EQ(r.errors.at(0).message, "Aksi ini hanya untuk Admin");
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier"), 0);
}

TEST_F(CsvImportRows, RowsAfterTheDatabaseRolledTheTransactionBackWriteNothing) {
  // RAISE(ROLLBACK) ends the whole transaction, not just the failing statement. A later insert on
  // the same connection would then run outside any transaction and be stored at once, so the
  // remaining rows must not be written.
  db_.exec(
      "CREATE TRIGGER supplier_rusak BEFORE INSERT ON supplier WHEN NEW.nama = 'Rusak' "
      "BEGIN SELECT RAISE(ROLLBACK, 'pemasok rusak'); END");
  auto parsed = db::parse_csv_file("nama\nSatu\nRusak\nDua\nTiga");
  ASSERT_TRUE(parsed);
  db::check_csv_headers(db::CsvEntity::Supplier, *parsed);
  db::Transaction tx(db_, db::Transaction::Mode::Immediate);
  auto r = db::import_csv_rows(db_, kRowsAdmin, db::CsvEntity::Supplier, *parsed, false);
  // SQLite has already ended the transaction at this point, so this rollback has to cope with none
  // being open.
  tx.rollback();
  // The count still includes Satu, whose row went with the rollback. The counters tell what was
  // done while the rows ran, not what is stored in the end.
  EXPECT_EQ(r.created, 1u);
  EXPECT_EQ(errors(r),
            (std::vector<std::pair<std::uint64_t, std::string>>{{3, "pemasok rusak"},
                                                                {4, "the transaction was rolled back by SQLite"},
                                                                {5, "the transaction was rolled back by SQLite"}}));
  // Zero shows both halves: Satu was undone, and Dua and Tiga were not stored after it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier"), 0);
}

// ---- Members --------------------------------------------------------------------------

TEST_F(CsvImportRows, MemberCodesAreUpperCasedAndRowsWithoutOneGetConsecutiveFreeCodes) {
  db_.exec("INSERT INTO member (kode_member, nama, alamat, telepon) VALUES ('MBR-000041', 'Lama', 'Jl. A', '0811111')");
  auto r = import(db::CsvEntity::Member,
                  "kode_member;nama;alamat;telepon\n"
                  "mbr-7;Tujuh;;\n"
                  ";Satu;;\n"
                  "mbr-000043;Eksplisit;;\n"
                  ";Dua;Jl. B;\n"
                  "MBR-000042;Ganti;;0899999\n"
                  "mbr-000041;Lama Baru;;\n"
                  "Mbr-7;Lagi;;\n"
                  "x;;;\n",
                  true);
  EXPECT_EQ(r.created, 4u);
  EXPECT_EQ(r.updated, 2u);
  EXPECT_EQ(errors(r), (std::vector<std::pair<std::uint64_t, std::string>>{
                           {8, "Duplikat: \"MBR-7\" sudah muncul di baris 2"}, {9, "Nama member wajib diisi"}}));
  EXPECT_EQ(text("SELECT nama FROM member WHERE kode_member = 'MBR-7'"), "Tujuh");
  // The counter starts after the highest stored number and passes over the
  // code an earlier row of the file took.
  EXPECT_EQ(text("SELECT group_concat(kode_member || '=' || nama, ',') FROM "
                 "(SELECT * FROM member WHERE nama IN ('Ganti', 'Dua', 'Eksplisit') ORDER BY kode_member)"),
            "MBR-000042=Ganti,MBR-000043=Eksplisit,MBR-000044=Dua");
  // The later row with a code just handed out updated that member.
  EXPECT_EQ(text("SELECT telepon FROM member WHERE kode_member = 'MBR-000042'"), "0899999");
  // The row gave only a name, so the stored address and phone stay.
  EXPECT_EQ(text("SELECT nama || '|' || alamat || '|' || telepon FROM member WHERE kode_member = 'MBR-000041'"),
            "Lama Baru|Jl. A|0811111");

  // The code 44 was handed out by the first import, and a second import finds it like any stored
  // code.
  auto skip = import(db::CsvEntity::Member, "kode_member;nama\nmbr-000044;Lain", false);
  EXPECT_EQ(skip.skipped, 1u);
}

TEST_F(CsvImportRows, AFailedMemberCodeReadIsTheRowsMessage) {
  // A counter read that the database refuses ends that row only.
  db_.exec("ALTER TABLE member RENAME TO member_lama");
  // Neither row has a code, so both need the counter, and both read a table that is no longer
  // there under its name.
  auto r = import(db::CsvEntity::Member, "nama\nSatu\nDua", false);
  EXPECT_EQ(r.error_count, 2u);
  // The text comes from the database, so the test only asks that it names the table.
  EXPECT_NE(r.errors.at(0).message.find("member"), std::string::npos) << r.errors.at(0).message;
}

// ---- Products -------------------------------------------------------------------------

TEST_F(CsvImportRows, TheTemplateFillsAnEmptyShopWithUnitsPricesBarcodesAndOpeningStock) {
  // The first row fills the base unit and unit group 2, the second only the base unit. Empty
  // groups are no error.
  auto r = import(db::CsvEntity::Produk,
                  produk_file({"AIR-001;Air Mineral 600ml;Minuman;Merek Contoh;PCS;2500;3000;8999999000011;100;BOX;"
                               "12;30000;36000;8999999000028;;;;;",
                               "ROTI-001;Roti Tawar;Makanan;;PCS;10000;12500;;20;;;;;;;;;;"}),
                  false);
  EXPECT_EQ(r.created, 2u);
  EXPECT_EQ(r.error_count, 0u);
  // Minuman and Makanan, each made by the first row that names it.
  EXPECT_EQ(r.kategori_dibuat, 2u);
  // PCS exists in a new shop (unit 1); BOX is made once.
  EXPECT_EQ(r.satuan_dibuat, count("SELECT COUNT(*) FROM data_satuan WHERE nama_satuan = 'BOX'"));
  db::ProdukDetail air = detail("AIR-001");
  EXPECT_EQ(air.nama_produk, "Air Mineral 600ml");
  EXPECT_EQ(air.nama_kategori, "Minuman");
  EXPECT_EQ(air.merk, "Merek Contoh");
  EXPECT_EQ(air.stok_dasar, 100);
  ASSERT_EQ(air.satuan.size(), 2u);
  EXPECT_EQ(air.satuan[0].nama_satuan, "PCS");
  EXPECT_EQ(air.satuan[0].kode_produk, "8999999000011");
  EXPECT_EQ(air.satuan[0].harga_beli, 2500);
  EXPECT_EQ(air.satuan[0].harga_jual, 3000);
  EXPECT_EQ(air.satuan[1].nama_satuan, "BOX");
  EXPECT_EQ(air.satuan[1].konversi, 12);
  EXPECT_EQ(air.satuan[1].harga_beli, 30000);
  EXPECT_EQ(air.satuan[1].harga_jual, 36000);
  EXPECT_EQ(air.satuan[1].kode_produk, "8999999000028");
  auto air_id = std::to_string(air.id_produk);
  // The opening stock of 100 is booked as one stock receipt and one FIFO layer.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_masuk WHERE id_produk = " + air_id), 1);
  EXPECT_EQ(count("SELECT SUM(qty) FROM stok_masuk WHERE id_produk = " + air_id), 100);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_batch_fifo WHERE id_produk = " + air_id), 1);
  EXPECT_EQ(count("SELECT jumlah_sisa FROM stok_batch_fifo WHERE id_produk = " + air_id), 100);
  // The layer is valued at the base unit's purchase price: 100 pieces at 2500 make 250000.
  EXPECT_EQ(count("SELECT nilai_sisa FROM stok_batch_fifo WHERE id_produk = " + air_id), 250000);
  EXPECT_EQ(detail("ROTI-001").stok_dasar, 20);
}

TEST_F(CsvImportRows, ProductCellMessages) {
  struct Case {
    std::string row;
    std::string message;
  };
  // Each row has one bad or missing cell, so its message is the only one expected. The messages
  // name the column group, not the unit's position: P11 leaves group 2 empty and still speaks of
  // unit 3. A conversion of 1 breaks the range, while 2,5 already fails as no whole number.
  const Case cases[] = {
      {";Nama;;;PCS;1;1", "Kode produk wajib diisi"},
      {"P1;;;;PCS;1;1", "Nama produk wajib diisi"},
      {"P2;Nama;;;;1;1", "Satuan dasar wajib diisi"},
      {"P3;Nama;;;PCS;;1", "Harga beli wajib diisi"},
      {"P4;Nama;;;PCS;1;", "Harga jual wajib diisi"},
      {"P5;Nama;;;PCS;abc;1", "Harga beli harus berupa angka (contoh 12500 atau 12.500)"},
      {"P6;Nama;;;PCS;1;10000000000", "Harga jual di luar batas wajar"},
      {"P7;Nama;;;PCS;1;1;;1000000001", "Stok awal harus antara 0 dan 1000000000"},
      {"P8;Nama;;;PCS;1;1;;;BOX", "Konversi satuan 2 wajib diisi"},
      {"P9;Nama;;;PCS;1;1;;;BOX;1", "Konversi satuan 2 harus antara 2 dan 1000000 (satuan dasar sudah bernilai 1)"},
      {"P10;Nama;;;PCS;1;1;;;BOX;2,5", "Konversi satuan 2 harus bilangan bulat (satuan dasar sudah bernilai 1)"},
      {"P11;Nama;;;PCS;1;1;;;;;;;;DUS;2;x", "Harga beli satuan 3 harus berupa angka (contoh 12500 atau 12.500)"},
      {"P12;Nama;;;PCS;1;1;;;;;;;;DUS;2;1;99999999999", "Harga jual satuan 3 di luar batas wajar"},
  };
  for (const Case& c : cases) {
    auto r = import(db::CsvEntity::Produk, produk_file({c.row}), false);
    // Asserted because the next lines index the first error.
    ASSERT_EQ(r.errors.size(), 1u) << c.row;
    EXPECT_EQ(r.errors[0].message, c.message) << c.row;
    EXPECT_EQ(r.errors[0].line, 2u);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_produk"), 0);
}

TEST_F(CsvImportRows, UnitsWithoutPricesAreTheBasePricesTimesTheConversionAndGapsAreAllowed) {
  // Group 2 is empty and group 3 is used without prices. With a conversion of 12 the base prices
  // 1000 and 1500 become 12000 and 18000.
  auto r = import(db::CsvEntity::Produk, produk_file({"K1;Kopi;;;pcs;1000;1500;;;;;;;;box;12;;;"}), false);
  ASSERT_EQ(r.error_count, 0u) << r.errors.at(0).message;
  // pcs finds the stored PCS; the category defaults to Umum.
  EXPECT_EQ(r.kategori_dibuat, 1u);
  // No second unit was added in the row's own spelling.
  EXPECT_EQ(count("SELECT COUNT(*) FROM data_satuan WHERE nama_satuan = 'pcs'"), 0);
  db::ProdukDetail d = detail("K1");
  EXPECT_EQ(d.nama_kategori, "Umum");
  ASSERT_EQ(d.satuan.size(), 2u);
  EXPECT_EQ(d.satuan[1].harga_beli, 12000);
  EXPECT_EQ(d.satuan[1].harga_jual, 18000);
  EXPECT_EQ(d.stok_dasar, 0);
  // An empty opening stock cell books no receipt at all, not one with quantity 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_masuk"), 0);

  // The second file has no category either and finds the Umum that the first one made, so it
  // creates none.
  auto again = import(db::CsvEntity::Produk, produk_file({"K2;Teh;;;PCS;1;1;;0"}), false);
  EXPECT_EQ(again.kategori_dibuat, 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kategori WHERE nama_kategori = 'Umum'"), 1);
}

TEST_F(CsvImportRows, FurtherUnitGroupsAreReadUpToTenUnits) {
  // Extends the header to unit groups 2 to 20, which is more groups than one product may fill. The
  // limit therefore applies to the units a row really uses, not to the columns in the file.
  std::string header(kRowsProdukHeader);
  for (int n = 4; n <= 20; ++n) {
    header += fmt::format(";satuan_{0};konversi_{0};harga_beli_{0};harga_jual_{0};barcode_{0}", n);
  }
  // Ten units in groups 12..20 after a gap, then eleven units.
  auto row = [](std::string kode, int units) {
    std::string r = kode + ";Nama;;;PCS;10;20;;";
    // The last units - 1 groups; the lower groups stay empty.
    for (int n = 2; n <= 20; ++n) r += n > 21 - units ? fmt::format(";U{0};{0};;;", n) : ";;;;;";
    return r;
  };
  auto r = import(db::CsvEntity::Produk, header + "\n" + row("T10", 10) + "\n" + row("T11", 11), false);
  EXPECT_EQ(r.created, 1u);
  EXPECT_EQ(errors(r), (std::vector<std::pair<std::uint64_t, std::string>>{{3, "Maksimal 10 satuan per produk"}}));
  db::ProdukDetail d = detail("T10");
  ASSERT_EQ(d.satuan.size(), 10u);
  // The last unit sits at index 9 although it came from group 20, so the empty groups leave no
  // gaps in the product. Its purchase price is 20 times the base price of 10.
  EXPECT_EQ(d.satuan[9].nama_satuan, "U20");
  EXPECT_EQ(d.satuan[9].konversi, 20);
  EXPECT_EQ(d.satuan[9].harga_beli, 200);
}

TEST_F(CsvImportRows, SkipModeLeavesAnExistingProductAloneWhateverItsCells) {
  import(db::CsvEntity::Produk, produk_file({"abc-1;Asli;;;PCS;1;1"}), false);
  // This row lacks the base unit and has an unusable price, yet it is skipped without an error.
  // The code is looked up before the other cells are checked.
  auto skip = import(db::CsvEntity::Produk, produk_file({"ABC-1;Baru;;;;x;"}), false);
  EXPECT_EQ(skip.skipped, 1u);
  // The same row in update mode is checked, and the missing base unit is reported before the bad
  // price. The stored name stays Asli.
  auto update = import(db::CsvEntity::Produk, produk_file({"ABC-1;Baru;;;;x;"}), true);
  EXPECT_EQ(update.errors.at(0).message, "Satuan dasar wajib diisi");
  EXPECT_EQ(detail("abc-1").nama_produk, "Asli");
}

TEST_F(CsvImportRows, ADuplicateCodeFailsEvenWhenTheFirstRowFailedAfterItsCheck) {
  auto r = import(db::CsvEntity::Produk, produk_file({"abc-1;;;;PCS;1;1", "ABC-1;Nama;;;PCS;1;1"}), false);
  EXPECT_EQ(errors(r), (std::vector<std::pair<std::uint64_t, std::string>>{
                           {2, "Nama produk wajib diisi"}, {3, "Duplikat: \"ABC-1\" sudah muncul di baris 2"}}));
}

TEST_F(CsvImportRows, AnUpdateMergesUnitsAndNeverDropsOne) {
  // The seed differs from what an import would create: an inactive product, barcodes per unit,
  // discounts, and a third unit that the file will not mention. Each of these shows whether the
  // merge kept a stored value.
  db_.exec(R"(
    INSERT INTO kategori (id_kategori, nama_kategori, urutan) VALUES (9, 'Sembako', 1);
    INSERT INTO data_satuan (id_satuan, nama_satuan) VALUES (20, 'BOX'), (21, 'DUS');
    INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar, merk, is_active)
      VALUES (50, 9, 'GULA', 'Gula', 36, 'Manis', 0);
    INSERT INTO data_produk_satuan (id, id_produk, id_satuan, kode_produk, harga_beli, harga_jual, konversi, diskon)
      VALUES (500, 50, 1, 'G-PCS', 100, 200, 1, 0), (501, 50, 20, 'G-BOX', 1200, 2400, 12, 5),
             (502, 50, 21, 'G-DUS', 5000, 9000, 48, 2.5);
  )");
  // The row names PCS and BOX only. It leaves category, brand and barcodes empty and asks for an
  // opening stock of 999.
  auto r = import(db::CsvEntity::Produk, produk_file({"gula;Gula Pasir;;;PCS;110;210;;999;BOX;12;;;"}), true);
  ASSERT_EQ(r.error_count, 0u) << r.errors.at(0).message;
  EXPECT_EQ(r.updated, 1u);
  db::ProdukDetail d = detail("gula");
  EXPECT_EQ(d.nama_produk, "Gula Pasir");
  // An empty category keeps the stored one here; Umum is only the default for a new product.
  EXPECT_EQ(d.id_kategori, 9);
  EXPECT_EQ(d.merk, "Manis");
  // The opening stock applies to new products only, so 999 is ignored and the stock stays 36
  // without a receipt.
  EXPECT_EQ(d.stok_dasar, 36);
  EXPECT_FALSE(d.is_active);
  ASSERT_EQ(d.satuan.size(), 3u);
  EXPECT_EQ(d.satuan[0].id, 500);
  EXPECT_EQ(d.satuan[0].kode_produk, "G-PCS");
  EXPECT_EQ(d.satuan[0].harga_beli, 110);
  EXPECT_EQ(d.satuan[1].id, 501);
  EXPECT_EQ(d.satuan[1].kode_produk, "G-BOX");
  // BOX has no price in the row, so it follows the new base price: 12 times 110 is 1320, not the
  // stored 1200. The discount has no column in the file and stays.
  EXPECT_EQ(d.satuan[1].harga_beli, 1320);
  EXPECT_EQ(d.satuan[1].diskon, 5);
  // DUS is missing from the row and keeps its id, price and discount.
  EXPECT_EQ(d.satuan[2].id, 502);
  EXPECT_EQ(d.satuan[2].harga_jual, 9000);
  EXPECT_EQ(d.satuan[2].diskon, 2.5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stok_masuk"), 0);

  struct Case {
    std::string row;
    std::string message;
  };
  // The first row would change the stored conversion of BOX from 12 to 10. The second names KG as
  // the base unit while the stored PCS is kept, which would leave two units with conversion 1.
  const Case refused[] = {
      {"GULA;Gula;;;PCS;1;1;;;BOX;10", "Konversi satuan berbeda dari data saat ini (10 vs 12); ubah lewat menu Produk"},
      {"GULA;Gula;;;KG;1;1", "Hanya boleh ada satu satuan dasar (konversi = 1)"},
  };
  for (const Case& c : refused) {
    auto f = import(db::CsvEntity::Produk, produk_file({c.row}), true);
    ASSERT_EQ(f.errors.size(), 1u) << c.row;
    EXPECT_EQ(f.errors[0].message, c.message);
  }
  EXPECT_EQ(detail("gula").satuan.size(), 3u);
}

TEST_F(CsvImportRows, SixHundredFailuresAreCountedAndTheFirstFiveHundredKept) {
  std::string text = "nama_kategori;urutan";
  for (int i = 0; i < 600; ++i) text += fmt::format("\nK{};-1", i);
  auto r = import(db::CsvEntity::Kategori, text, false);
  EXPECT_EQ(r.error_count, 600u);
  ASSERT_EQ(r.errors.size(), 500u);
  EXPECT_EQ(r.errors.front().line, 2u);
  EXPECT_EQ(r.errors.back().line, 501u);
}

// Each lookup searches a case-insensitive index on its column instead of
// scanning the table.
TEST_F(CsvImportRows, EveryLookupUsesItsNocaseIndex) {
  struct Case {
    std::string_view sql;
    std::string column;
  };
  const Case cases[] = {
      {db::kCsvFindKategoriSql, "nama_kategori"}, {db::kCsvFindSatuanSql, "nama_satuan"},
      {db::kCsvFindSupplierSql, "nama"},          {db::kCsvFindMemberSql, "kode_member"},
      {db::kCsvFindProdukSql, "kode_produk"},
  };
  test::carry_planner_statistics(db_);
  for (const Case& c : cases) {
    auto q = db_.query_uncached("EXPLAIN QUERY PLAN " + std::string(c.sql));
    q.bind_all("x");
    ASSERT_TRUE(q.step());
    // Column 3 of EXPLAIN QUERY PLAN holds the readable step, such as "SEARCH kategori USING INDEX
    // name (nama_kategori=?)".
    std::string plan = q.text(3);
    auto at = plan.find("INDEX ");
    ASSERT_TRUE(plan.starts_with("SEARCH ") && at != std::string::npos) << c.sql << "\n" << plan;
    // The index name starts after the six characters of "INDEX " and runs to the next space.
    std::string index = plan.substr(at + 6, plan.find(' ', at + 6) - at - 6);
    // seqno 0 is the index's first key column. Its collation must be NOCASE, as a search that
    // ignores case cannot use an index sorted by another collation.
    auto key = db_.query_uncached("SELECT name, coll FROM pragma_index_xinfo(?1) WHERE seqno = 0");
    key.bind_all(index);
    ASSERT_TRUE(key.step()) << index;
    EXPECT_EQ(key.text(0), c.column) << index;
    EXPECT_EQ(key.text(1), "NOCASE") << index;
  }
}

}  // namespace
}  // namespace orven::test
