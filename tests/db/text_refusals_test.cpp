// Names and codes holding a control character, names that show nothing, and
// U+0000 in free text are refused with exact texts, and nothing is written.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "db/user.h"
#include "test_support/app_fixture.h"
#include "test_support/pinned_clock.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

// Runs commands against a prepared data folder and pins the exact refusal texts for names, codes
// and notes, with dumps of the tables taken before and after to show that a refusal stored
// nothing. The fixture's constructor sets up a product, a supplier and an unpaid purchase.
// Builders such as purchase() and named() wrap one varying text in otherwise complete arguments,
// and refusal() turns the outcome into a string to compare. Accepted names are checked too, so a
// rule that refused everything would fail. The last two tests use the same fixture for stock count
// references and for a difference beyond 64 bits.
constexpr std::int64_t kTextRefusalsAdmin = 1;

const std::string kEsc = "\x1b";
// The length is given because a string built from the bare literal would end at its first zero
// byte and come out empty.
const std::string kNul("\0", 1);
const std::string kZeroWidthSpace = "\xE2\x80\x8B";  // U+200B
const std::string kByteOrderMark = "\xEF\xBB\xBF";   // U+FEFF
// Both UTF-8 bytes are above 0x7F, so a check that looks only for bytes below 0x20 or equal to
// 0x7F would let this control through.
const std::string kCsi = "\xC2\x9B";                 // U+009B, a C1 control
// Joined to other text with + where it is used: inside one literal, \x85 followed by the D of
// Dingin would be read as a single longer hex escape.
const std::string kNextLine = "\xC2\x85";            // U+0085, a C1 control that is also white space

class TextRefusals : public ::testing::Test {
 protected:
  TextRefusals() : clock_("2025-03-10 10:00:00") {
    app_.add_user(kTextRefusalsAdmin, 1, true);
    Db db = app_.open();
    produk_ = test::add_product(db, "KP-1", "Kopi Susu", 0, {test::UnitPrices{1, 1, 6'000, 10'000}});
    test::open_stock(db, produk_, 10);
    db.query("INSERT INTO supplier (nama) VALUES ('PT Sumber')").run();
    supplier_ = db.last_insert_id();
    // Nothing is paid on this purchase (bayar 0 against a subtotal of 6,000), so it stands as a
    // debt that the payment and void cases refer to through owed_.
    auto owed = app_.run("db_insert_pembelian", purchase("F-1"));
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and gtest does
    // not allow that in a constructor.
    EXPECT_TRUE(owed.ok()) << owed.error();
    owed_ = owed ? owed->get<std::int64_t>() : 0;
  }

  Json purchase(const std::string& faktur) const {
    Json item{{"id_produk", produk_}, {"nama_produk", "Kopi Susu"},
              {"id_satuan", 1},       {"nama_satuan", "PCS"},
              {"konversi", 1},        {"qty", 1},
              {"harga_beli", 6'000},  {"harga_jual", 10'000},
              {"subtotal", 6'000},    {"id_produk_satuan", nullptr}};
    return Json{
        {"idSupplier", supplier_},       {"noFaktur", faktur},        {"diskon", 0}, {"bayar", 0}, {"items", {item}},
        {"actorId", kTextRefusalsAdmin}, {"jatuhTempo", "2025-04-10"}};
  }
  // extra is taken by value and gets the field written into its own copy, so bases such as urutan
  // can be passed again and again unchanged. A key already in extra is overwritten.
  static Json named(std::string_view field, const std::string& value, Json extra = Json::object()) {
    extra[std::string(field)] = value;
    return Json{{"actorId", kTextRefusalsAdmin}, {"data", std::move(extra)}};
  }

  // Reads every table and not just the one a command aims at, so a stray row elsewhere also shows
  // up in the comparison.
  std::vector<std::string> whole_db() {
    Db db = app_.open();
    return test::dump_all_tables(db);
  }
  // An accepted command comes back as "answered " and its reply, which equals no refusal text, so
  // the comparison fails and prints what the command returned.
  std::string refusal(std::string_view command, const Json& args) {
    auto r = app_.run(command, args);
    return r ? "answered " + r->dump() : r.error();
  }

  // Declared before app_, so the clock is constructed first and destroyed last.
  test::PinnedClock clock_;
  test::AppFixture app_;
  std::int64_t produk_ = 0;
  std::int64_t supplier_ = 0;
  std::int64_t owed_ = 0;
};

TEST_F(TextRefusals, ControlCharactersBlankNamesAndNulInFreeText) {
  struct Case {
    std::string what;
    std::string command;
    Json args;
    std::string refusal;
  };
  const Json promo_rule{
      {"id_produk", produk_}, {"id_satuan", 1}, {"beli_qty", 1}, {"tipe_diskon", "persen"}, {"diskon_value", 10.0}};
  auto promo = [&](const std::string& nama) {
    return Json{{"actorId", kTextRefusalsAdmin},
                {"data", {{"nama", nama}, {"tipe", "diskon"}, {"rules", {promo_rule}}}}};
  };
  auto hadiah = [](const std::string& nama) {
    return Json{{"data",
                 {{"nama_hadiah", nama},
                  {"deskripsi", nullptr},
                  {"foto", nullptr},
                  {"harga_point", 10},
                  {"stok", 1},
                  {"is_active", 1}}}};
  };
  auto invoice = [&](const std::string& faktur) { return purchase(faktur); };
  // Pays 1,000 towards the debt of 6,000, an amount within what is owed, so the note is the only
  // fault.
  auto payment_note = [&](const std::string& catatan) {
    return Json{{"actorId", kTextRefusalsAdmin},
                {"jenis", "hutang"},
                {"idRef", std::to_string(owed_)},
                {"jumlah", 1'000},
                {"tanggal", nullptr},
                {"catatan", catatan}};
  };
  auto count_note = [&](const std::string& catatan) {
    return Json{{"actorId", kTextRefusalsAdmin},
                {"items", {{{"id_produk", produk_}, {"stok_fisik", 7}}}},
                {"catatan", catatan}};
  };
  const Json member_base{{"kode_member", nullptr}, {"alamat", nullptr}, {"telepon", nullptr}};
  const Json supplier_base{{"alamat", nullptr}, {"telepon", nullptr}};
  const Json urutan{{"urutan", nullptr}};
  // Each case has one bad text, and two kinds of answer are told apart. A control character beside
  // visible text gets the control text, while a name made only of zero-width characters and spaces
  // counts as blank and gets "wajib diisi". A void reason of nothing but U+0000 is also answered
  // as missing, but a held cart note with the same content gets the control text.
  const std::vector<Case> cases = {
      // Control characters in names and codes.
      {"escape in a category", "db_create_kategori", named("nama_kategori", "Minuman" + kEsc + "[31m", urutan),
       "Nama kategori tidak boleh berisi karakter kontrol"},
      {"delete in a unit", "db_create_satuan", named("nama_satuan", "PC\x7FS", urutan),
       "Nama satuan tidak boleh berisi karakter kontrol"},
      {"C1 control in a supplier", "db_create_supplier", named("nama", "PT " + kCsi + "Maju", supplier_base),
       "Nama supplier tidak boleh berisi karakter kontrol"},
      {"bell in a member", "db_create_member", named("nama", "Budi\x07", member_base),
       "Nama member tidak boleh berisi karakter kontrol"},
      {"control in a member code", "db_create_member",
       named("kode_member", "MB\x01", Json{{"nama", "Budi"}, {"alamat", nullptr}, {"telepon", nullptr}}),
       "Kode member tidak boleh berisi karakter kontrol"},
      {"control in a promotion", "db_save_promo", promo("Promo\x02"), "Nama promo tidak boleh berisi karakter kontrol"},
      // Controls that are also white space are refused, not made spaces or trimmed.
      {"next line in a category", "db_create_kategori",
       named("nama_kategori", "Minuman" + kNextLine + "Dingin", urutan),
       "Nama kategori tidak boleh berisi karakter kontrol"},
      {"tab after a unit", "db_create_satuan", named("nama_satuan", "PCS\t", urutan),
       "Nama satuan tidak boleh berisi karakter kontrol"},
      {"next line before a supplier", "db_create_supplier", named("nama", kNextLine + "PT Maju", supplier_base),
       "Nama supplier tidak boleh berisi karakter kontrol"},
      {"line break in a promotion", "db_save_promo", promo("Promo\nAkhir"),
       "Nama promo tidak boleh berisi karakter kontrol"},
      {"next line after a member code", "db_create_member",
       named("kode_member", "MB-1" + kNextLine, Json{{"nama", "Budi"}, {"alamat", nullptr}, {"telepon", nullptr}}),
       "Kode member tidak boleh berisi karakter kontrol"},
      {"next line in a reward", "db_save_point_hadiah", hadiah("Payung" + kNextLine),
       "Nama hadiah tidak boleh berisi karakter kontrol"},
      {"next line after an invoice number", "db_insert_pembelian", invoice("F-3" + kNextLine),
       "No faktur tidak boleh berisi karakter kontrol"},
      {"escape in a reward", "db_save_point_hadiah", hadiah("Payung" + kEsc + "[2J"),
       "Nama hadiah tidak boleh berisi karakter kontrol"},
      {"control in an invoice number", "db_insert_pembelian", invoice("F\x01"),
       "No faktur tidak boleh berisi karakter kontrol"},
      {"U+0000 in an invoice number", "db_insert_pembelian", invoice("F" + kNul + "2"),
       "No faktur tidak boleh berisi karakter kontrol"},
      // Names that show nothing.
      {"zero-width space category", "db_create_kategori",
       named("nama_kategori", kZeroWidthSpace + " " + kByteOrderMark, urutan), "Nama kategori wajib diisi"},
      {"byte-order-mark member", "db_create_member", named("nama", kByteOrderMark, member_base),
       "Nama member wajib diisi"},
      {"zero-width promotion", "db_save_promo", promo(kZeroWidthSpace), "Nama promo wajib diisi"},
      {"zero-width invoice number", "db_insert_pembelian", invoice(kZeroWidthSpace), "No faktur wajib diisi"},
      // U+0000 in free text.
      {"U+0000 in a payment note", "db_bayar_tagihan", payment_note("lunas" + kNul),
       "Catatan tidak boleh berisi karakter kontrol"},
      {"U+0000 in a stock count note", "db_stok_opname", count_note("hitung" + kNul + "ulang"),
       "Catatan tidak boleh berisi karakter kontrol"},
      {"U+0000 in a purchase void reason", "db_void_pembelian",
       Json{{"actorId", kTextRefusalsAdmin}, {"idPembelian", owed_}, {"alasan", kNul}}, "Alasan void wajib diisi"},
      {"U+0000 in a held cart note", "db_save_pending",
       Json{{"cartJson", "[]"}, {"namaMember", "UMUM"}, {"catatan", kNul}, {"total", 0}},
       "Catatan tidak boleh berisi karakter kontrol"},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so if one case does write, the later ones are compared with that
    // changed state and do not fail along with it.
    std::vector<std::string> before = whole_db();
    EXPECT_EQ(refusal(c.command, c.args), c.refusal) << c.what;
    EXPECT_EQ(whole_db(), before) << c.what;
  }
}

// Outer blanks go, and the inner run of space, U+00A0, space shrinks to one space, which leaves
// "Makanan Ringan". The second half calls validate_user_name directly, without a command, to show
// how user names divide into trimmed, blank and refused.
TEST_F(TextRefusals, NamesKeepWhatIsNotAControlOrBlank) {
  // White space that is no control becomes one space.
  auto spaces =
      app_.run("db_create_kategori", named("nama_kategori", " Makanan \u00A0 Ringan\u3000", {{"urutan", nullptr}}));
  ASSERT_TRUE(spaces.ok()) << spaces.error();
  Db db = app_.open();
  // A name stored with its leading blank would not match 'Ma%', so the list would come out empty.
  EXPECT_EQ(test::dump_rows(db, "SELECT nama_kategori FROM kategori WHERE nama_kategori LIKE 'Ma%' ORDER BY 1"),
            (std::vector<std::string>{"Makanan Ringan"}));

  struct Case {
    std::string name;
    std::string refusal;
  };
  // U+0000 is answered as a missing name even after a visible letter, while the other controls
  // here get the control text. The tab before Ani is refused and not trimmed away.
  for (const Case& c :
       {Case{"Ani\nBudi", "Nama tidak boleh berisi karakter kontrol"},
        Case{"Ani" + kNextLine, "Nama tidak boleh berisi karakter kontrol"},
        Case{"\tAni", "Nama tidak boleh berisi karakter kontrol"},
        Case{kZeroWidthSpace + kByteOrderMark, "Nama wajib diisi"}, Case{"A" + kNul, "Nama wajib diisi"},
        Case{"Ani" + kCsi, "Nama tidak boleh berisi karakter kontrol"}}) {
    auto r = validate_user_name(c.name);
    EXPECT_EQ(r ? "taken" : r.error(), c.refusal) << c.name;
  }
  EXPECT_EQ(*validate_user_name(" Ani Budi "), "Ani Budi");
}

// Each pairing of ten writers and fourteen characters must give the writer's own control text: 140
// refusals, then one accepted call per writer. The writers reuse fixed values such as the product
// code TS-1 throughout, which works because a refused call stores nothing that the next one could
// clash with.
TEST_F(TextRefusals, FormatCharactersAndNoncharactersAreRefusedLikeControlsInEveryName) {
  struct Hidden {
    std::string what;
    std::string text;
  };
  std::int64_t kategori = 0;
  {
    Db db = app_.open();
    db.exec("INSERT INTO kategori (nama_kategori) VALUES ('Minuman')");
    kategori = db.last_insert_id();
  }
  // The characters are spelled as UTF-8 bytes: U+202E, for example, splits into 0010, 000000 and
  // 101110, which gives E2 80 AE. The noncharacters include both ends of U+FDD0 to U+FDEF and code
  // points that end other planes, so a check that knows only U+FFFE and U+FFFF fails here.
  const std::vector<Hidden> hidden = {
      {"U+202E right-to-left override", "\xE2\x80\xAE"},
      {"U+200B zero-width space", kZeroWidthSpace},
      {"U+00AD soft hyphen", "\xC2\xAD"},
      {"U+061C Arabic letter mark", "\xD8\x9C"},
      {"U+180E Mongolian vowel separator", "\xE1\xA0\x8E"},
      {"U+FEFF byte-order mark", kByteOrderMark},
      {"U+E0001 language tag", "\xF3\xA0\x80\x81"},
      {"U+1D173 musical begin beam", "\xF0\x9D\x85\xB3"},
      {"U+FFFE noncharacter", "\xEF\xBF\xBE"},
      {"U+FFFF noncharacter", "\xEF\xBF\xBF"},
      {"U+FDD0 noncharacter", "\xEF\xB7\x90"},
      {"U+FDEF noncharacter", "\xEF\xB7\xAF"},
      {"U+1FFFE noncharacter", "\xF0\x9F\xBF\xBE"},
      {"U+10FFFF noncharacter", "\xF4\x8F\xBF\xBF"},
  };
  struct Writer {
    std::string what;
    std::string command;
    std::function<Json(const std::string&)> args;
    std::string refusal;
  };
  const Json urutan{{"urutan", nullptr}};
  const Json member_base{{"kode_member", nullptr}, {"alamat", nullptr}, {"telepon", nullptr}};
  const Json promo_rule{
      {"id_produk", produk_}, {"id_satuan", 1}, {"beli_qty", 1}, {"tipe_diskon", "persen"}, {"diskon_value", 10.0}};
  const std::vector<Writer> writers = {
      {"product", "db_create_produk",
       [&](const std::string& nama) {
         return Json{{"actorId", kTextRefusalsAdmin},
                     {"data",
                      {{"kode_produk", "TS-1"},
                       {"nama_produk", nama},
                       {"id_kategori", kategori},
                       {"merk", nullptr},
                       {"is_active", true},
                       {"satuan", {{{"id_satuan", 1}, {"harga_beli", 1'000}, {"harga_jual", 1'500}, {"konversi", 1}}}},
                       {"stok_awal", 0},
                       {"stok_awal_id_satuan", nullptr}}}};
       },
       "Nama produk tidak boleh berisi karakter kontrol"},
      {"category", "db_create_kategori", [&](const std::string& t) { return named("nama_kategori", t, urutan); },
       "Nama kategori tidak boleh berisi karakter kontrol"},
      {"unit", "db_create_satuan", [&](const std::string& t) { return named("nama_satuan", t, urutan); },
       "Nama satuan tidak boleh berisi karakter kontrol"},
      {"supplier", "db_create_supplier",
       [](const std::string& t) {
         return named("nama", t, Json{{"alamat", nullptr}, {"telepon", nullptr}});
       },
       "Nama supplier tidak boleh berisi karakter kontrol"},
      {"member", "db_create_member", [&](const std::string& t) { return named("nama", t, member_base); },
       "Nama member tidak boleh berisi karakter kontrol"},
      {"member code", "db_create_member",
       [](const std::string& t) {
         // nama is a valid Budi here, so the answer has to come from the code that named() adds.
         return named("kode_member", t, Json{{"nama", "Budi"}, {"alamat", nullptr}, {"telepon", nullptr}});
       },
       "Kode member tidak boleh berisi karakter kontrol"},
      {"user", "db_create_user",
       [](const std::string& t) {
         return Json{
             {"actorId", kTextRefusalsAdmin},
             {"data",
              {{"name", t}, {"email", nullptr}, {"username", "kasir9"}, {"password", "kasir12345"}, {"level", 2}}}};
       },
       "Nama tidak boleh berisi karakter kontrol"},
      {"promotion", "db_save_promo",
       [&](const std::string& t) {
         return Json{{"actorId", kTextRefusalsAdmin},
                     {"data", {{"nama", t}, {"tipe", "diskon"}, {"rules", {promo_rule}}}}};
       },
       "Nama promo tidak boleh berisi karakter kontrol"},
      {"reward", "db_save_point_hadiah",
       [](const std::string& t) {
         return Json{{"data",
                      {{"nama_hadiah", t},
                       {"deskripsi", nullptr},
                       {"foto", nullptr},
                       {"harga_point", 10},
                       {"stok", 1},
                       {"is_active", 1}}}};
       },
       "Nama hadiah tidak boleh berisi karakter kontrol"},
      {"invoice number", "db_insert_pembelian", [&](const std::string& t) { return purchase(t); },
       "No faktur tidak boleh berisi karakter kontrol"},
  };
  // One snapshot covers the whole matrix, so a mismatch at the end tells that some call wrote, but
  // not which one.
  std::vector<std::string> before = whole_db();
  for (const Writer& w : writers) {
    for (const Hidden& h : hidden) {
      // Visible letters stand on both sides, so trimming cannot remove the character and the name
      // is not blank. That is why a zero-width space gets the control text here, while alone it is
      // answered as a missing name.
      EXPECT_EQ(refusal(w.command, w.args("Ab" + h.text + "Cd")), w.refusal) << w.what << ", " << h.what;
    }
  }
  EXPECT_EQ(whole_db(), before);
  // Without the hidden character every writer takes the same text.
  for (const Writer& w : writers) {
    // These calls write, so they must come after the comparison above. They also prove the
    // arguments complete apart from the hidden character. The invoice writer uses F-9, distinct
    // from the fixture's F-1.
    EXPECT_TRUE(app_.run(w.command, w.args(w.what == "invoice number" ? "F-9" : "AbCd")).ok()) << w.what;
  }
}

// The highest number of the pinned day is 9, from Opn-20250310-0009, so the new count gets 0010.
// Letter case must be ignored to find it, as no planted row of that day is written with a capital
// OPN. The numbers 0042 and 0050 must be left out, because they belong to the days before and
// after.
TEST_F(TextRefusals, TheStockCountNumbersAfterTheDaysReferenceInAnyCase) {
  {
    Db db = app_.open();
    for (const char* ref : {"opn-20250310-0007", "Opn-20250310-0009", "OPN-20250309-0042", "opn-20250311-0050"}) {
      // All four rows carry the same tanggal and created_at, so only the reference itself tells
      // which day it belongs to.
      db.query(
            "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at) "
            "VALUES (?1, 1, 1, 'opname', ?2, '2025-03-10', '2025-03-10 09:00:00')")
          .bind_all(produk_, ref)
          .run();
    }
  }
  auto r = app_.run("db_stok_opname", Json{{"actorId", kTextRefusalsAdmin},
                                           {"items", {{{"id_produk", produk_}, {"stok_fisik", 12}}}},
                                           {"catatan", nullptr}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["no_referensi"], "OPN-20250310-0010");
}

// The stored stock is set to the lowest 64-bit value plus one, -9223372036854775807. Counting 5
// makes the difference 5 + 9223372036854775807 = 9223372036854775812, which is 5 more than the
// largest signed 64-bit value.
TEST_F(TextRefusals, AStockCountWhoseDifferencePassesSixtyFourBitsIsRefused) {
  {
    Db db = app_.open();
    db.query("UPDATE data_produk SET stok_dasar = ?1 WHERE id_produk = ?2")
        .bind_all(std::numeric_limits<std::int64_t>::min() + 1, produk_)
        .run();
  }
  // Taken after the update, so the planted stock is part of the state that must stay.
  std::vector<std::string> before = whole_db();
  EXPECT_EQ(refusal("db_stok_opname", Json{{"actorId", kTextRefusalsAdmin},
                                           {"items", {{{"id_produk", produk_}, {"stok_fisik", 5}}}},
                                           {"catatan", nullptr}}),
            "Jumlah terlalu besar");
  EXPECT_EQ(whole_db(), before);
}

}  // namespace
}  // namespace orven::db
