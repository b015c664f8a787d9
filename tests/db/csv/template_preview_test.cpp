/*
 * Checks the exact bytes of the CSV import templates, what a preview reports about a file, and who
 * may call the two commands. The first three tests go through the fixture's run(), which hands a
 * command its entity and path as JSON, so the file on disk is what links one call to the next.
 * Each template is previewed from the path it was just written to, which holds writer and reader
 * to the same columns. The last two tests make the calls as particular users, first through a
 * dispatcher and then through a running program.
 */
#include <gtest/gtest.h>

#include "db/backup/backup_fixture.h"
#include "test_support/program.h"

namespace orven::db {
namespace {

class CsvTemplatePreview : public ::testing::Test {
 protected:
  Result<Json> run(const std::string& name, const std::string& entity, const fs::path& path) {
    return fx_.run(name, Json{{"entity", entity}, {"path", path.string()}});
  }
  fs::path out(const std::string& name) const { return fx_.dir() / name; }

  test::AppFixture fx_;
};

TEST_F(CsvTemplatePreview, TemplateBytesPerEntity) {
  // Every row has as many cells as its header, empty ones included. The produk header has 19
  // columns, so its first row fills 14 cells and ends in five semicolons for the rest.
  const std::pair<std::string, std::string> cases[] = {
      {"produk",
       "\xEF\xBB\xBF"
       "kode_produk;nama_produk;kategori;merk;satuan_dasar;harga_beli;harga_jual;barcode;stok_awal;satuan_2;"
       "konversi_2;harga_beli_2;harga_jual_2;barcode_2;satuan_3;konversi_3;harga_beli_3;harga_jual_3;barcode_3\r\n"
       "AIR-001;Air Mineral 600ml;Minuman;Merek Contoh;PCS;2500;3000;8999999000011;100;BOX;12;30000;36000;"
       "8999999000028;;;;;\r\n"
       "ROTI-001;Roti Tawar;Makanan;;PCS;10000;12500;;20;;;;;;;;;;\r\n"},
      {"member",
       "\xEF\xBB\xBFkode_member;nama;alamat;telepon\r\n"
       "MBR-000001;Pelanggan Satu;Jl. Mawar 5;081234567890\r\n"
       ";Pelanggan Dua;;082198765432\r\n"},
      {"supplier",
       "\xEF\xBB\xBFnama;alamat;telepon\r\n"
       "PT Pemasok Satu;Jl. Merdeka 10, Bandung;0812-3456-7890\r\n"
       "CV Pemasok Dua;;021-5551234\r\n"},
      {"kategori", "\xEF\xBB\xBFnama_kategori;urutan\r\nMinuman;1\r\nMakanan Ringan;2\r\n"},
  };
  for (const auto& [entity, bytes] : cases) {
    fs::path path = out("template-" + entity + ".csv");
    Result<Json> r = run("db_csv_template", entity, path);
    ASSERT_TRUE(r.ok()) << r.error();
    // Success carries only null; the template itself goes to the file.
    EXPECT_TRUE(r.value().is_null());
    EXPECT_EQ(test::read_file(path), bytes) << entity;

    // The template previews as complete.
    Result<Json> preview = run("db_csv_preview", entity, path);
    ASSERT_TRUE(preview.ok()) << preview.error();
    EXPECT_EQ(preview.value()["delimiter"], ";");
    EXPECT_EQ(preview.value()["total_rows"], 2);
    EXPECT_EQ(preview.value()["missing_columns"], Json::array());
    EXPECT_EQ(preview.value()["unknown_columns"], Json::array());
    // Trailing empty cells must survive the parse: the first produk row gives 19 cells, not the 14
    // that are filled.
    EXPECT_EQ(preview.value()["sample"][0].size(), preview.value()["headers"].size());
  }
}

TEST_F(CsvTemplatePreview, TemplateRefusalsWriteNothing) {
  // Entity names are matched exactly, so a capital letter is enough to be refused.
  for (std::string entity : {"produk_web", "Produk"}) {
    Result<Json> r = run("db_csv_template", entity, out("t.csv"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Jenis data tidak dikenal");
    EXPECT_FALSE(fs::exists(out("t.csv")));
  }
  // The parent folder is missing and must stay missing: the command reports the system's error and
  // does not create the folder on the way.
  fs::path no_folder = out("tidak-ada") / "t.csv";
  Result<Json> r = run("db_csv_template", "produk", no_folder);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Gagal menulis " + no_folder.string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(out("tidak-ada")));

  // Never into the program's own data folder.
  fs::path own = get_data_dir(fx_.app()) / "template.csv";
  Result<Json> inside = run("db_csv_template", "produk", own);
  ASSERT_FALSE(inside.ok());
  EXPECT_EQ(inside.error(), "Gagal menulis " + own.string() + ": Tidak dapat menulis ke folder data aplikasi");
  EXPECT_FALSE(fs::exists(own));
}

// The same path is rewritten between the steps, so each preview has to read the file as it stands
// at that moment.
TEST_F(CsvTemplatePreview, PreviewAnswers) {
  fs::path path = out("data.csv");
  // Headers are trimmed and mapped to the known keys, as HPP to harga_beli; Catatan matches none
  // and is only put in small letters. The quotes keep the comma of 1,500 inside one cell, and the
  // blank line is no row.
  test::write_file(path, "SKU, Nama Barang, HPP, Harga, Satuan, Catatan\nA1,Teh,1.000,\"1,500\",PCS,x\n\nB2,Kopi\n");
  Result<Json> r = run("db_csv_preview", "produk", path);
  ASSERT_TRUE(r.ok()) << r.error();
  // Cells stay text as written, and the short row keeps its two cells. The sample is read as an
  // array because its first row has six cells; a list made up only of two-string rows would become
  // a JSON object.
  Json expected = {
      {"delimiter", ","},
      {"headers", {"kode_produk", "nama_produk", "harga_beli", "harga_jual", "satuan_dasar", "catatan"}},
      {"total_rows", 2},
      {"sample", {{"A1", "Teh", "1.000", "1,500", "PCS", "x"}, {"B2", "Kopi"}}},
      {"missing_columns", Json::array()},
      {"unknown_columns", {"catatan"}},
  };
  EXPECT_EQ(r.value().dump(), expected.dump());

  // Repeated and empty keys are kept; a repeated unknown key is listed twice.
  test::write_file(path, "nama\tx\t\tx\tsatuan_21\tsatuan_07\nA\n");
  Result<Json> member = run("db_csv_preview", "member", path);
  ASSERT_TRUE(member.ok()) << member.error();
  EXPECT_EQ(member.value()["delimiter"], "Tab");
  EXPECT_EQ(member.value()["headers"], Json({"nama", "x", "", "x", "satuan_21", "satuan_07"}));
  // The empty key is not reported, and satuan_07 passes where satuan_21 does not.
  EXPECT_EQ(member.value()["unknown_columns"], Json({"x", "x", "satuan_21"}));
  EXPECT_EQ(member.value()["sample"], Json({{"A"}}));

  std::string many = "nama_kategori;urutan\n";
  for (int i = 0; i < 25; ++i) many += "K" + std::to_string(i) + ";" + std::to_string(i) + "\n";
  test::write_file(path, many);
  Result<Json> kategori = run("db_csv_preview", "kategori", path);
  ASSERT_TRUE(kategori.ok());
  EXPECT_EQ(kategori.value()["total_rows"], 25);
  // The sample stops at 20 rows while total_rows counts all 25, so index 19, K19, is the last one
  // shown.
  EXPECT_EQ(kategori.value()["sample"].size(), 20u);
  EXPECT_EQ(kategori.value()["sample"][19], Json({"K19", "19"}));

  test::write_file(path, "kode;nama\n");
  EXPECT_EQ(run("db_csv_preview", "produk", path).error(),
            "File CSV hanya berisi baris judul — tidak ada data untuk diimpor");
  // With a readable file that has a data row, the entity is the only thing left to refuse.
  test::write_file(path, "kode;nama\nA;B\n");
  EXPECT_EQ(run("db_csv_preview", "produk_web", path).error(), "Jenis data tidak dikenal");
  // The file's own message comes first, whatever the entity.
  EXPECT_EQ(run("db_csv_preview", "produk_web", out("tidak-ada.csv")).error(),
            "Gagal membaca file: No such file or directory");
}

// The administrator's page alone calls these: a Kasir is refused at the
// dispatcher, before the file is read or written.
using CsvAdminTier = BackupTest;

TEST_F(CsvAdminTier, AKasirIsRefused) {
  fs::path path = fx_.dir() / "t.csv";
  Json args = {{"entity", "produk"}, {"path", path.string()}};
  for (std::string name : {"db_csv_template", "db_csv_preview"}) {
    // The first argument selects the user: 2 is the Kasir, 0 is refused too, and 1 is answered.
    app::Reply refused = call(2, name, args);
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_EQ(refused.body, "Aksi ini hanya untuk Admin") << name;
    EXPECT_FALSE(call(0, name, args).ok) << name;
  }
  // This has to come before the Admin's calls, since the first of them creates the file and the
  // second reads it.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(call(1, "db_csv_template", args).ok);
  EXPECT_TRUE(call(1, "db_csv_preview", args).ok);
}

TEST(CsvTemplateBridge, TemplateAndPreviewThroughTheRealBridge) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  auto [admin, kasir] = add_bridge_users(data);
  Json args = {{"entity", "supplier"}, {"path", (dir / "template-supplier.csv").string()}};
  test::Answer made = program.call("db_csv_template", args.dump(), admin);
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_TRUE(made.body.is_null());
  test::Answer preview = program.call("db_csv_preview", args.dump(), admin);
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_EQ(preview.body["headers"], Json({"nama", "alamat", "telepon"}));
  // The address holds a comma, yet stays one cell without quotes because the delimiter is a
  // semicolon.
  EXPECT_EQ(preview.body["sample"][0][1], "Jl. Merdeka 10, Bandung");
  // The Admin has just previewed this very file, so only the user can be the reason for the
  // refusal.
  test::Answer refused = program.call("db_csv_preview", args.dump(), kasir);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Aksi ini hanya untuk Admin");
}

}  // namespace
}  // namespace orven::db
