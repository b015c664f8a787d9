// Every road by which a name or code reaches the shop's file, as the page
// calls it through the dispatcher, meets the same character check: a hidden
// character (a control, a format character, a noncharacter) or a name that
// shows nothing is refused with the field's exact text and nothing is
// written. Free text keeps its line breaks and refuses the same hidden
// characters beside them.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "test_support/app_fixture.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::test {
namespace {

// Both ids are given to add_user in the fixture. The admin is the actor of the calls, while the
// cashier is the record that the user-edit road changes.
constexpr std::int64_t kRoadsAdmin = 1;
constexpr std::int64_t kRoadsKasir = 2;

// Spelled as UTF-8 bytes, since the characters themselves would be invisible or would reorder the
// source line on screen.
const std::string kZeroWidthSpace = "\xE2\x80\x8B";       // U+200B
const std::string kRightToLeftOverride = "\xE2\x80\xAE";  // U+202E
const std::string kNonFffe = "\xEF\xBF\xBE";              // U+FFFE
const std::string kNonFfff = "\xEF\xBF\xBF";              // U+FFFF
const std::string kEscape = "\x1b";
// The length is needed: built from the literal alone, the string would end at the zero byte and be
// empty.
const std::string kNul("\0", 1);
const std::string kBell = "\x07";

// The label is part of the expected text, so a road has to name its field exactly as the refusal
// does.
std::string holds_control(const std::string& label) { return label + " tidak boleh berisi karakter kontrol"; }
std::string required(const std::string& label) { return label + " wajib diisi"; }

// What one road answers for each kind of text; none where the text is no
// fault for that field (an optional field left blank means no value, a code
// left blank gets the next free one).
struct Expected {
  std::string hidden;                  // a hidden character among letters
  std::optional<std::string> nul;      // U+0000 among letters
  std::optional<std::string> zw_only;  // only U+200B
  std::optional<std::string> blanks;   // only spaces
};

// A required name: "{label} wajib diisi" for what shows nothing (U+0000 ends
// a name for SQLite, so it counts as nothing), else the control text.
Expected name_rule(const std::string& label) {
  return {holds_control(label), required(label), required(label), required(label)};
}
// A code whose new value must match a format of ASCII characters.
Expected format_rule(const std::string& format_text, std::optional<std::string> blanks) {
  // The blank case is passed in because it depends on the field: a product code is then reported
  // as missing, while a barcode may simply be absent and gives none.
  return {format_text, format_text, format_text, std::move(blanks)};
}
// An optional name (a brand) or a code the record already holds.
Expected optional_rule(const std::string& label) {
  // A lone U+200B or U+0000 is refused here and not taken for an empty field, though a required
  // name would answer "wajib diisi" to the same text.
  return {holds_control(label), holds_control(label), holds_control(label), std::nullopt};
}

const std::string kProductCodeFormat =
    "Kode produk hanya boleh berisi huruf, angka, strip, garis bawah, titik, atau garis miring (tanpa spasi)";
const std::string kBarcodeFormat =
    "Barcode hanya boleh berisi huruf, angka, strip, garis bawah, titik, atau garis miring (tanpa spasi)";
const std::string kPromoCodeFormat = "Kode promo hanya boleh huruf, angka, '-', '_' atau '.' (tanpa spasi)";
const std::string kUsernameRule = "Username 3–30 karakter: huruf, angka, titik, garis bawah, atau strip (tanpa spasi)";

// Holds two applications: a shop filled with the records that the edit roads change, and a fresh
// one for the first-run setup. Records are made through the dispatcher like the calls under test,
// so their ids come from real replies. The helpers below build arguments that are valid apart from
// the text put in, which leaves one possible reason for a refusal.
class NameCheckRoads : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so tickets_ already exists when
  // shop_calls_ takes its address.
  NameCheckRoads()
      : tickets_(std::vector<std::uint8_t>(32, 9)),
        shop_calls_(app::command_table(), shop_.context(), &tickets_),
        fresh_calls_(app::command_table(), fresh_.context(), nullptr) {
    // The users come first, because the calls that follow name the admin as actor and carry a
    // ticket for that id.
    shop_.add_user(kRoadsAdmin, 1, true);
    shop_.add_user(kRoadsKasir, 2, true);
    // The order matters from here on: the products need kategori_, the promotion needs produk_,
    // and the purchase needs both supplier_ and produk_.
    kategori_ = made("db_create_kategori", named("nama_kategori", "Minuman", {{"urutan", nullptr}}));
    satuan_ = made("db_create_satuan", named("nama_satuan", "Dus", {{"urutan", nullptr}}));
    supplier_ = made("db_create_supplier", named("nama", "PT Sumber", {{"alamat", nullptr}, {"telepon", nullptr}}));
    member_ = made("db_create_member",
                   named("nama", "Budi", {{"kode_member", "MB-1"}, {"alamat", nullptr}, {"telepon", nullptr}}));
    // KP-1 serves the ordinary product edits. KP-2 has a barcode and is kept for the roads that
    // resend a code the record already holds.
    produk_ = made("db_create_produk", product("KP-1", "Kopi Susu", nullptr, nullptr));
    kept_ = made("db_create_produk", product("KP-2", "Teh Manis", nullptr, "BC-2"));
    // The create call answers the product's id alone, so the id of its one unit row is read from
    // the table.
    kept_unit_ = single("SELECT id FROM data_produk_satuan WHERE id_produk = " + std::to_string(kept_));
    // Saved without a code, so the shop assigns one. It is read back below into promo_code_,
    // because the roads that overwrite it have to put it back.
    promo_ = made("db_save_promo", promo(std::nullopt, "Promo Awal", nullptr));
    hadiah_ = made("db_save_point_hadiah", hadiah(std::nullopt, "Payung", nullptr));
    pembelian_ = made("db_insert_pembelian", purchase("F-1"));
    biaya_ = made("db_create_biaya", expense("Gaji", "Upah"));
    setting_ = made("db_create_setting", {{"payload", setting_payload("Toko Maju", "Jl. Melati 3")}});
    db::Db db = shop_.open();
    promo_code_ =
        db.query_uncached("SELECT kode FROM promos WHERE id = " + std::to_string(promo_)).first_text().value_or("");
  }

  // Taking extra by value leaves the shared constants, such as urutan, unchanged when the field is
  // added. The field is written last and would replace a key of the same name.
  static Json named(std::string_view field, const std::string& value, Json extra = Json::object()) {
    extra[std::string(field)] = value;
    return Json{{"actorId", kRoadsAdmin}, {"data", std::move(extra)}};
  }
  // Adds the id at the top level, beside actorId and data. Promotions and rewards carry theirs
  // inside data instead, and a purchase uses idPembelian.
  static Json with_id(Json args, std::int64_t id) {
    args["id"] = id;
    return args;
  }
  // Two keys are called kode_produk: the one in data is the product's code, the one in the unit is
  // that unit's barcode. Passing unit_row adds the id of an existing unit row, so that the request
  // refers to the row already stored.
  Json product(const std::string& kode, const std::string& nama, Json merk, Json barcode,
               std::optional<std::int64_t> unit_row = std::nullopt) const {
    Json unit{
        {"id_satuan", 1}, {"kode_produk", barcode}, {"harga_beli", 1'000}, {"harga_jual", 1'500}, {"konversi", 1}};
    if (unit_row) unit["id"] = *unit_row;
    // nlohmann reads a brace list as an object only when each element is a pair starting with a
    // string. {unit} is not, so it becomes an array of one unit.
    return Json{{"actorId", kRoadsAdmin},
                {"data",
                 {{"kode_produk", kode},
                  {"nama_produk", nama},
                  {"id_kategori", kategori_},
                  {"merk", merk},
                  {"is_active", true},
                  {"satuan", {unit}},
                  {"stok_awal", 0},
                  {"stok_awal_id_satuan", nullptr}}}};
  }
  // Sends the stored name and unit row id back unchanged, so the code or the barcode is the one
  // thing that can be refused.
  Json kept_product(const std::string& kode, const std::string& barcode) const {
    return with_id(product(kode, "Teh Manis", nullptr, barcode, kept_unit_), kept_);
  }
  // An id makes this an edit of that promotion, and none makes it a new one. The single rule is a
  // valid ten percent discount on produk_, so that the rules give no cause for refusal.
  Json promo(std::optional<std::int64_t> id, const std::string& nama, Json kode) const {
    Json data{{"kode", kode},
              {"nama", nama},
              {"tipe", "diskon"},
              {"rules",
               {{{"id_produk", produk_},
                 {"id_satuan", 1},
                 {"beli_qty", 1},
                 {"tipe_diskon", "persen"},
                 {"diskon_value", 10.0}}}}};
    if (id) data["id"] = *id;
    return Json{{"actorId", kRoadsAdmin}, {"data", std::move(data)}};
  }
  // Has no actorId among its arguments; call() still attaches the admin's ticket.
  static Json hadiah(std::optional<std::int64_t> id, const std::string& nama, Json deskripsi) {
    Json data{{"nama_hadiah", nama}, {"deskripsi", deskripsi}, {"foto", nullptr}, {"harga_point", 10},
              {"stok", 1},           {"is_active", 1}};
    if (id) data["id"] = *id;
    return Json{{"data", std::move(data)}};
  }
  // The sums agree, 1 x 1,000 giving a subtotal of 1,000, so the invoice number is the only text
  // in question. Nothing is paid, which leaves a debt that the payment note test can pay towards.
  Json purchase(const std::string& faktur) const {
    Json item{{"id_produk", produk_}, {"nama_produk", "Kopi Susu"},
              {"id_satuan", 1},       {"nama_satuan", "PCS"},
              {"konversi", 1},        {"qty", 1},
              {"harga_beli", 1'000},  {"harga_jual", 1'500},
              {"subtotal", 1'000},    {"id_produk_satuan", nullptr}};
    return Json{{"idSupplier", supplier_}, {"noFaktur", faktur},     {"diskon", 0},          {"bayar", 0},
                {"items", {item}},         {"actorId", kRoadsAdmin}, {"jatuhTempo", nullptr}};
  }
  static Json expense(const std::string& kategori, const std::string& keterangan) {
    return Json{
        {"actorId", kRoadsAdmin},
        {"data", {{"tanggal", "2025-02-22"}, {"kategori", kategori}, {"keterangan", keterangan}, {"jumlah", 700}}}};
  }
  // Fills the other fields with acceptable values, so a refusal can only come from the shop name
  // or the address passed in.
  static Json setting_payload(const std::string& nama, const std::string& alamat) {
    return Json{{"id_cabang", nullptr},
                {"nama_perusahaan", nama},
                {"alamat", alamat},
                {"telepon", "0812"},
                {"path_logo", ""},
                {"path_kartu_member", ""},
                {"lebar_kertas", "58mm"},
                {"tipe_nota", "thermal"},
                {"printer_struk", nullptr},
                {"printer_invoice", nullptr},
                {"printer_laporan", nullptr},
                {"format_struk", "2baris"},
                {"printer_bluetooth", nullptr}};
  }
  // Names no actor, as a shop that has not been set up has no user yet.
  static Json setup(const std::string& nama_toko) {
    return Json{{"data",
                 {{"nama_toko", nama_toko},
                  {"alamat", nullptr},
                  {"telepon", "0812"},
                  {"admin_nama", "Budi"},
                  {"admin_email", nullptr},
                  {"admin_username", "budi"},
                  {"admin_password", "rahasia123"}}}};
  }
  // Email and username may each be null, but not both: the username road sends a null email, so a
  // blank username there answers "Isi username atau email".
  static Json user(const std::string& name, Json email, Json username) {
    return Json{
        {"actorId", kRoadsAdmin},
        {"data", {{"name", name}, {"email", email}, {"username", username}, {"password", "kasir12345"}, {"level", 2}}}};
  }
  // Overwrites the same file on each call, with a byte order mark, a header, one data row and CRLF
  // line ends. The file lies beside the database and not in it, so writing it does not disturb the
  // before and after dumps.
  Json csv_import(std::string_view entity, const std::string& header, const std::string& row) const {
    std::filesystem::path file = shop_.dir().path() / "impor.csv";
    write_file(file, "\xEF\xBB\xBF" + header + "\r\n" + row + "\r\n");
    return Json{{"actorId", kRoadsAdmin}, {"entity", entity}, {"path", file.string()}, {"mode", "update"}};
  }

  // The fresh shop is called without a ticket, and its dispatcher was built without a ticket
  // store. The filled shop gets a ticket for the admin with each call.
  app::Reply call(bool fresh, const std::string& command, const Json& args) {
    if (fresh) return fresh_calls_.call(app::Call{command, args, std::nullopt});
    return shop_calls_.call(app::Call{command, args, shop_.ticket(tickets_, kRoadsAdmin)});
  }
  // The refusal as the page reads it: the message of a refused call, or of
  // the first row of an import's report.
  static std::string refusal(const app::Reply& r) {
    if (!r.ok) return r.body.is_string() ? r.body.get<std::string>() : r.body.dump();
    // An import can answer ok and still have refused a row, so the report has to be searched
    // before the reply counts as accepted.
    if (r.body.is_object() && r.body.contains("errors") && !r.body["errors"].empty())
      return r.body["errors"][0]["message"].get<std::string>();
    // Matches none of the expected refusals, so a call that was wrongly accepted fails the
    // comparison and shows its reply.
    return "answered " + r.body.dump();
  }
  // Uses EXPECT because the ASSERT macros cannot be used in a constructor or in a function that
  // returns a value. After a failure it gives 0, and the roads that depend on the record then fail
  // as well.
  std::int64_t made(const std::string& command, const Json& args) {
    app::Reply r = call(false, command, args);
    EXPECT_TRUE(r.ok && r.body.is_number_integer()) << command << ": " << r.body.dump();
    return r.body.is_number_integer() ? r.body.get<std::int64_t>() : 0;
  }
  // Opens a connection for this one read. No row and a NULL both give 0, so it cannot tell these
  // from a stored 0.
  std::int64_t single(const std::string& sql) const {
    db::Db db = shop_.open();
    return db.query_uncached(sql).first_int64().value_or(0);
  }
  // Dumps all tables, not just the one being written, so a stray audit row or a half-finished
  // write elsewhere shows up too.
  std::vector<std::string> whole_db(bool fresh) const {
    db::Db db = fresh ? fresh_.open() : shop_.open();
    return dump_all_tables(db);
  }

  // Keep the fixtures and tickets_ ahead of the dispatchers: the dispatchers are built from them,
  // and with reverse destruction they also go first.
  AppFixture shop_;
  AppFixture fresh_;  // a shop not yet set up, for the first-run setup
  app::ActorTickets tickets_;
  app::Dispatcher shop_calls_;
  app::Dispatcher fresh_calls_;
  std::int64_t kategori_ = 0;
  std::int64_t satuan_ = 0;
  std::int64_t supplier_ = 0;
  std::int64_t member_ = 0;
  std::int64_t produk_ = 0;
  std::int64_t kept_ = 0;
  std::int64_t kept_unit_ = 0;
  std::int64_t promo_ = 0;
  std::string promo_code_;
  std::int64_t hadiah_ = 0;
  std::int64_t pembelian_ = 0;
  std::int64_t biaya_ = 0;
  std::int64_t setting_ = 0;
};

// Crosses the roads with the texts. A case compares the refusal text and then the whole database
// before and after, so a call that answers correctly but writes something still fails. Adding a
// writer means adding one Road here, with its rule.
TEST_F(NameCheckRoads, EveryWriterOfANameOrCodeRefusesHiddenCharactersAndNamesThatShowNothing) {
  // One way in for a name or code: the command, a function that places the text in otherwise valid
  // arguments, and the answers it must give. The what field appears in failure messages only.
  struct Road {
    std::string what;
    std::string command;
    std::function<Json(const std::string&)> args;
    Expected expected;
    bool fresh = false;
    // Puts the text where the record already holds it (a code kept as it is);
    // the record holds `held` again after the case.
    std::function<void(db::Db&, const std::string&)> hold = {};
    std::string held = {};
  };
  const Json urutan{{"urutan", nullptr}};
  const Json supplier_rest{{"alamat", nullptr}, {"telepon", nullptr}};
  const Json member_rest{{"kode_member", nullptr}, {"alamat", nullptr}, {"telepon", nullptr}};
  // The data rows below must keep to this column order; an empty column still needs its semicolon.
  const std::string produk_header = "kode_produk;nama_produk;kategori;merk;satuan_dasar;harga_beli;harga_jual;barcode";
  // Quotes let a CSV field contain a line feed without ending the record, which the line feed case
  // needs.
  auto quoted = [](const std::string& t) { return "\"" + t + "\""; };
  // The lambdas capture by reference and build their arguments at call time. That is fine because
  // roads is used only inside this test, while the fixture and the local constants are alive.
  const std::vector<Road> roads = {
      // The shop's name: the first-run setup and the settings writer.
      {"setup shop name", "db_setup_initialize", [](const std::string& t) { return setup(t); }, name_rule("Nama toko"),
       true},
      {"new settings row shop name", "db_create_setting",
       [](const std::string& t) {
         return Json{{"payload", setting_payload(t, "Jl. Melati 3")}};
       },
       name_rule("Nama toko")},
      {"settings shop name", "db_update_setting",
       [&](const std::string& t) {
         return Json{{"idSetting", setting_}, {"payload", setting_payload(t, "Jl. Melati 3")}};
       },
       name_rule("Nama toko")},
      // Users.
      {"new user name", "db_create_user", [](const std::string& t) { return user(t, nullptr, "kasir9"); },
       name_rule("Nama")},
      {"user name", "db_update_user",
       [&](const std::string& t) {
         Json args = user(t, nullptr, "kasir2");
         // The edit goes out without a password, unlike the create that user() was written for.
         args["data"].erase("password");
         return with_id(args, kRoadsKasir);
       },
       name_rule("Nama")},
      {"username", "db_create_user", [](const std::string& t) { return user("Sari", nullptr, t); },
       format_rule(kUsernameRule, "Isi username atau email")},
      {"email",
       "db_create_user",
       [](const std::string& t) { return user("Sari", "sa" + t + "ri@toko.test", nullptr); },
       {"Format email tidak valid", "Format email tidak valid", "Format email tidak valid",
        "Format email tidak valid"}},
      // Products: name, codes, barcodes and the brand printed on shelf labels.
      {"new product name", "db_create_produk",
       [&](const std::string& t) { return product("TS-1", t, nullptr, nullptr); }, name_rule("Nama produk")},
      {"product name", "db_update_produk",
       [&](const std::string& t) { return with_id(product("KP-1", t, nullptr, nullptr), produk_); },
       name_rule("Nama produk")},
      {"new product code", "db_create_produk",
       [&](const std::string& t) { return product(t, "Teh", nullptr, nullptr); },
       format_rule(kProductCodeFormat, "Kode produk wajib diisi")},
      {"new barcode", "db_create_produk", [&](const std::string& t) { return product("TS-1", "Teh", nullptr, t); },
       format_rule(kBarcodeFormat, std::nullopt)},
      {"product code kept as held",
       "db_update_produk",
       [&](const std::string& t) { return kept_product(t, "BC-2"); },
       {holds_control("Kode produk"), std::nullopt, holds_control("Kode produk"), std::nullopt},
       false,
       [&](db::Db& db, const std::string& t) {
         // Plain SQL puts the faulty code into the row first, so the request then resends what is
         // already held. The format rule for new codes does not answer in that case, but the
         // hidden-character check still does.
         db.query("UPDATE data_produk SET kode_produk = ?1 WHERE id_produk = ?2").bind_all(t, kept_).run();
       },
       "KP-2"},
      {"barcode kept as held",
       "db_update_produk",
       [&](const std::string& t) { return kept_product("KP-2", t); },
       {holds_control("Barcode"), std::nullopt, holds_control("Barcode"), std::nullopt},
       false,
       [&](db::Db& db, const std::string& t) {
         // The barcode is held in the unit row's kode_produk, so this changes data_produk_satuan
         // and not data_produk.
         db.query("UPDATE data_produk_satuan SET kode_produk = ?1 WHERE id = ?2").bind_all(t, kept_unit_).run();
       },
       "BC-2"},
      {"new product brand", "db_create_produk",
       [&](const std::string& t) { return product("TS-1", "Teh", t, nullptr); }, optional_rule("Merk")},
      {"product brand", "db_update_produk",
       [&](const std::string& t) { return with_id(product("KP-1", "Kopi Susu", t, nullptr), produk_); },
       optional_rule("Merk")},
      // Categories, units, suppliers, members.
      {"new category", "db_create_kategori", [&](const std::string& t) { return named("nama_kategori", t, urutan); },
       name_rule("Nama kategori")},
      {"category", "db_update_kategori",
       [&](const std::string& t) { return with_id(named("nama_kategori", t, urutan), kategori_); },
       name_rule("Nama kategori")},
      {"new unit", "db_create_satuan", [&](const std::string& t) { return named("nama_satuan", t, urutan); },
       name_rule("Nama satuan")},
      {"unit", "db_update_satuan",
       [&](const std::string& t) { return with_id(named("nama_satuan", t, urutan), satuan_); },
       name_rule("Nama satuan")},
      {"new supplier", "db_create_supplier", [&](const std::string& t) { return named("nama", t, supplier_rest); },
       name_rule("Nama supplier")},
      {"supplier", "db_update_supplier",
       [&](const std::string& t) { return with_id(named("nama", t, supplier_rest), supplier_); },
       name_rule("Nama supplier")},
      {"new member", "db_create_member", [&](const std::string& t) { return named("nama", t, member_rest); },
       name_rule("Nama member")},
      {"member", "db_update_member",
       [&](const std::string& t) { return with_id(named("nama", t, member_rest), member_); }, name_rule("Nama member")},
      {"new member code", "db_create_member",
       [](const std::string& t) {
         // Here the code is the tested field and the name is the fixed one. A blank code is no
         // fault for a member, so optional_rule leaves that case out.
         return named("kode_member", t, Json{{"nama", "Sari"}, {"alamat", nullptr}, {"telepon", nullptr}});
       },
       optional_rule("Kode member")},
      {"member code", "db_update_member",
       [&](const std::string& t) {
         return with_id(named("kode_member", t, Json{{"nama", "Budi"}, {"alamat", nullptr}, {"telepon", nullptr}}),
                        member_);
       },
       optional_rule("Kode member")},
      // Promotions and rewards.
      {"new promotion", "db_save_promo", [&](const std::string& t) { return promo(std::nullopt, t, nullptr); },
       name_rule("Nama promo")},
      {"promotion", "db_save_promo", [&](const std::string& t) { return promo(promo_, t, nullptr); },
       name_rule("Nama promo")},
      {"new promotion code", "db_save_promo",
       [&](const std::string& t) { return promo(std::nullopt, "Promo Baru", t); },
       format_rule(kPromoCodeFormat, std::nullopt)},
      {"promotion code kept as held",
       "db_save_promo",
       [&](const std::string& t) { return promo(promo_, "Promo Awal", t); },
       {holds_control("Kode promo"), std::nullopt, holds_control("Kode promo"), std::nullopt},
       false,
       [&](db::Db& db, const std::string& t) {
         // The same approach as for products: the code is planted in the row and then sent back
         // unchanged.
         db.query("UPDATE promos SET kode = ?1 WHERE id = ?2").bind_all(t, promo_).run();
       },
       promo_code_},
      {"promotion code held, not resent",
       "db_save_promo",
       [&](const std::string&) { return promo(promo_, "Promo Awal", nullptr); },
       {holds_control("Kode promo"), std::nullopt, holds_control("Kode promo"), std::nullopt},
       false,
       [&](db::Db& db, const std::string& t) {
         // The request ignores the text and sends a null code, so the fault exists only in the
         // stored row. The save must still be refused, which shows that the held code is checked
         // even when it is not sent.
         db.query("UPDATE promos SET kode = ?1 WHERE id = ?2").bind_all(t, promo_).run();
       },
       promo_code_},
      {"new reward", "db_save_point_hadiah", [](const std::string& t) { return hadiah(std::nullopt, t, nullptr); },
       name_rule("Nama hadiah")},
      {"reward", "db_save_point_hadiah", [&](const std::string& t) { return hadiah(hadiah_, t, nullptr); },
       name_rule("Nama hadiah")},
      // Purchases and expenses.
      {"new invoice number",
       "db_insert_pembelian",
       [&](const std::string& t) { return purchase(t); },
       {holds_control("No faktur"), holds_control("No faktur"), required("No faktur"), required("No faktur")}},
      {"invoice number",
       "db_update_pembelian",
       [&](const std::string& t) {
         // The edit takes the same arguments as a new purchase, with the id added as idPembelian.
         Json args = purchase(t);
         args["idPembelian"] = pembelian_;
         return args;
       },
       {holds_control("No faktur"), holds_control("No faktur"), required("No faktur"), required("No faktur")}},
      {"new expense category", "db_create_biaya", [](const std::string& t) { return expense(t, "Upah"); },
       name_rule("Kategori")},
      {"expense category", "db_update_biaya", [&](const std::string& t) { return with_id(expense(t, "Upah"), biaya_); },
       name_rule("Kategori")},
      // The CSV import, each column that names or codes a record.
      {"CSV product name", "db_csv_import",
       [&](const std::string& t) {
         return csv_import("produk", produk_header, "TS-1;" + quoted(t) + ";Minuman;;PCS;100;150;");
       },
       name_rule("Nama produk")},
      {"CSV product code", "db_csv_import",
       [&](const std::string& t) {
         return csv_import("produk", produk_header, quoted(t) + ";Teh;Minuman;;PCS;100;150;");
       },
       format_rule(kProductCodeFormat, "Kode produk wajib diisi")},
      {"CSV barcode", "db_csv_import",
       [&](const std::string& t) {
         return csv_import("produk", produk_header, "TS-1;Teh;Minuman;;PCS;100;150;" + quoted(t));
       },
       format_rule(kBarcodeFormat, std::nullopt)},
      {"CSV product brand", "db_csv_import",
       [&](const std::string& t) {
         return csv_import("produk", produk_header, "TS-1;Teh;Minuman;" + quoted(t) + ";PCS;100;150;");
       },
       optional_rule("Merk")},
      {"CSV product category",
       "db_csv_import",
       [&](const std::string& t) {
         // In the import an empty category cell is no fault, so blanks are skipped. A lone U+200B
         // is not an empty cell and is answered as a category name that shows nothing.
         return csv_import("produk", produk_header, "TS-1;Teh;" + quoted(t) + ";;PCS;100;150;");
       },
       {holds_control("Nama kategori"), required("Nama kategori"), required("Nama kategori"), std::nullopt}},
      {"CSV product unit",
       "db_csv_import",
       [&](const std::string& t) {
         // Two texts for a missing unit: blanks are caught as an empty column, "Satuan dasar",
         // while U+0000 and U+200B get as far as the unit name rule, "Nama satuan".
         return csv_import("produk", produk_header, "TS-1;Teh;Minuman;;" + quoted(t) + ";100;150;");
       },
       {holds_control("Nama satuan"), required("Nama satuan"), required("Nama satuan"), "Satuan dasar wajib diisi"}},
      {"CSV category", "db_csv_import",
       [&](const std::string& t) { return csv_import("kategori", "nama_kategori;urutan", quoted(t) + ";1"); },
       name_rule("Nama kategori")},
      {"CSV supplier", "db_csv_import",
       [&](const std::string& t) { return csv_import("supplier", "nama;alamat;telepon", quoted(t) + ";Jl. Mawar;"); },
       name_rule("Nama supplier")},
      {"CSV member", "db_csv_import",
       [&](const std::string& t) {
         return csv_import("member", "nama;kode_member;alamat;telepon", quoted(t) + ";MB-9;;");
       },
       name_rule("Nama member")},
      {"CSV member code", "db_csv_import",
       [&](const std::string& t) {
         // The name is fixed and the code varies, so an empty code cell is accepted, as it is when
         // a member is created on the page.
         return csv_import("member", "nama;kode_member;alamat;telepon", "Sari;" + quoted(t) + ";;");
       },
       optional_rule("Kode member")},
  };

  // The pointer to member selects which answer of a road applies to this text. For "only blanks"
  // it is &Expected::blanks, so the same text is a missing name on one road and no fault on
  // another.
  struct Text {
    std::string what;
    std::string text;
    std::optional<std::string> Expected::*refusal;  // null: the hidden-character refusal
  };
  // The characters stand between letters, so trimming the ends cannot remove them. ESC begins a
  // terminal colour sequence. The line feed belongs here because a name is one line, whereas free
  // text in the next test keeps it.
  const std::vector<Text> texts = {
      {"U+200B", "Ko" + kZeroWidthSpace + "pi", nullptr},
      {"U+202E", "Ko" + kRightToLeftOverride + "pi", nullptr},
      {"U+FFFE", "Ko" + kNonFffe + "pi", nullptr},
      {"U+FFFF", "Ko" + kNonFfff + "pi", nullptr},
      {"ESC", "Ko" + kEscape + "[31mpi", nullptr},
      {"U+0007", "Ko" + kBell + "pi", nullptr},
      {"line feed", "Ko\npi", nullptr},
      {"U+0000", "Ko" + kNul + "pi", &Expected::nul},
      {"only U+200B", kZeroWidthSpace, &Expected::zw_only},
      {"only blanks", "   ", &Expected::blanks},
  };

  for (const Road& road : roads) {
    for (const Text& t : texts) {
      // Example: for "new barcode" and "only blanks" the pointer leads to an empty optional, so
      // the case is skipped. Making that call would be accepted and would add a product, leaving a
      // changed shop for the cases after it.
      std::optional<std::string> expected = t.refusal ? road.expected.*t.refusal : road.expected.hidden;
      if (!expected) continue;
      // The faulty code goes in before the first dump, so it is present in both dumps and does not
      // count as a change. The inner scope closes this connection before the call is made.
      if (road.hold) {
        db::Db db = shop_.open();
        road.hold(db, t.text);
      }
      std::vector<std::string> before = whole_db(road.fresh);
      EXPECT_EQ(refusal(call(road.fresh, road.command, road.args(t.text))), *expected) << road.what << ", " << t.what;
      // Equal dumps prove that the refusal came before any write, or that the writes were rolled
      // back.
      EXPECT_EQ(whole_db(road.fresh), before) << road.what << ", " << t.what;
      // Puts the good code back, as later roads use the same record: the barcode road, for one,
      // sends KP-2 and expects the row to hold it.
      if (road.hold) {
        db::Db db = shop_.open();
        road.hold(db, road.held);
      }
    }
  }
}

// Tries the hidden characters on each field first and then one accepted text with line breaks. The
// accepted write comes last because it changes the database, which the refused calls must leave as
// it was.
TEST_F(NameCheckRoads, FreeTextKeepsItsLineBreaksAndRefusesHiddenCharacters) {
  // The label goes into the expected refusal, while stored_sql finds the accepted value
  // afterwards, either by the newest id or by a name that belongs to this field's record.
  struct FreeText {
    std::string what;
    std::string command;
    std::function<Json(const std::string&)> args;
    std::string label;
    std::string stored_sql;  // the value the last accepted write stored
    std::string kept;        // what it stores of kMultiLine
  };
  // Contains a bare line feed, a CRLF pair and a tab. All three must come back as sent, so a
  // writer that changes CRLF to LF fails.
  const std::string kMultiLine = "Jl. Mawar 1\nRT 02\r\nBlok\tA";
  auto quoted = [](const std::string& t) { return "\"" + t + "\""; };
  // Takes Json although the table passes a string; the string converts to a JSON string on the way
  // in.
  auto member = [](const Json& alamat) {
    return named("nama", "Sari", {{"kode_member", nullptr}, {"alamat", alamat}, {"telepon", nullptr}});
  };
  auto supplier = [](const Json& alamat) {
    return named("nama", "CV Baru", {{"alamat", alamat}, {"telepon", nullptr}});
  };
  const std::vector<FreeText> fields = {
      {"member address", "db_create_member", member, "Alamat",
       "SELECT alamat FROM member ORDER BY id_member DESC LIMIT 1", kMultiLine},
      {"member address edited", "db_update_member",
       [&](const std::string& t) {
         // Repeats Budi's stored name and code, so that the address is the only new value and the
         // query by name finds the edited row.
         return with_id(named("nama", "Budi", {{"kode_member", "MB-1"}, {"alamat", t}, {"telepon", nullptr}}), member_);
       },
       "Alamat", "SELECT alamat FROM member WHERE nama = 'Budi'", kMultiLine},
      {"supplier address", "db_create_supplier", supplier, "Alamat",
       "SELECT alamat FROM supplier ORDER BY id_supplier DESC LIMIT 1", kMultiLine},
      {"supplier address edited", "db_update_supplier",
       [&](const std::string& t) {
         return with_id(named("nama", "PT Sumber", {{"alamat", t}, {"telepon", nullptr}}), supplier_);
       },
       "Alamat", "SELECT alamat FROM supplier WHERE nama = 'PT Sumber'", kMultiLine},
      {"CSV member address", "db_csv_import",
       [&](const std::string& t) {
         // The quotes keep the line breaks inside one cell; without them the address would be cut
         // off at its first line.
         return csv_import("member", "nama;kode_member;alamat;telepon", "Rina;MB-7;" + quoted(t) + ";");
       },
       "Alamat", "SELECT alamat FROM member WHERE nama = 'Rina'", kMultiLine},
      {"CSV supplier address", "db_csv_import",
       [&](const std::string& t) { return csv_import("supplier", "nama;alamat;telepon", "CV Dua;" + quoted(t) + ";"); },
       "Alamat", "SELECT alamat FROM supplier WHERE nama = 'CV Dua'", kMultiLine},
      {"reward description", "db_save_point_hadiah",
       [](const std::string& t) { return hadiah(std::nullopt, "Topi", t); }, "Deskripsi",
       "SELECT deskripsi FROM point_hadiah ORDER BY id DESC LIMIT 1", kMultiLine},
      {"stock count note", "db_stok_opname",
       [&](const std::string& t) {
         // The note is read from the JSON detail of the audit row that the stock count writes,
         // hence json_extract in the query. Ordering by id picks the latest count.
         return Json{
             {"actorId", kRoadsAdmin}, {"items", {{{"id_produk", produk_}, {"stok_fisik", 7}}}}, {"catatan", t}};
       },
       "Catatan",
       "SELECT json_extract(detail, '$.catatan') FROM audit_log WHERE aksi = 'stok.opname' ORDER BY id DESC LIMIT 1",
       kMultiLine},
      {"held cart note", "db_save_pending",
       [](const std::string& t) {
         return Json{{"cartJson", "[]"}, {"namaMember", "UMUM"}, {"catatan", t}, {"total", 0}};
       },
       "Catatan", "SELECT catatan FROM penjualan_pending ORDER BY id DESC LIMIT 1", kMultiLine},
      // A payment's note is one line: its line breaks become spaces.
      {"payment note", "db_bayar_tagihan",
       [&](const std::string& t) {
         // Pays 100 of the 1,000 still owed on the purchase made in the fixture; idRef is sent as
         // text. Besides the line breaks, the tab also becomes a space, and CRLF gives one space
         // rather than two.
         return Json{{"actorId", kRoadsAdmin}, {"jenis", "hutang"},  {"idRef", std::to_string(pembelian_)},
                     {"jumlah", 100},          {"tanggal", nullptr}, {"catatan", t}};
       },
       "Catatan", "SELECT catatan FROM pembayaran_kredit ORDER BY id DESC LIMIT 1", "Jl. Mawar 1 RT 02 Blok A"},
  };
  // Line feed and tab are absent because free text accepts them. U+0000 gets the control text
  // here, where a required name would be answered as missing.
  const std::vector<std::pair<std::string, std::string>> hidden = {
      {"U+202E", kRightToLeftOverride},
      {"U+200B", kZeroWidthSpace},
      {"U+FFFE", kNonFffe},
      {"U+FFFF", kNonFfff},
      {"ESC", kEscape},
      {"U+0000", kNul},
      {"U+0007", kBell},
  };
  for (const FreeText& f : fields) {
    for (const auto& [what, character] : hidden) {
      std::vector<std::string> before = whole_db(false);
      // The character sits between letters and a space, so trimming cannot take it away before the
      // check.
      EXPECT_EQ(refusal(call(false, f.command, f.args("Jl. Mawar" + character + " 1"))), holds_control(f.label))
          << f.what << ", " << what;
      EXPECT_EQ(whole_db(false), before) << f.what << ", " << what;
    }
    app::Reply taken = call(false, f.command, f.args(kMultiLine));
    // Both forms of refusal are ruled out: a failed call, and an import that answers ok but lists
    // a row error.
    EXPECT_TRUE(taken.ok && !(taken.body.is_object() && taken.body.contains("errors") && !taken.body["errors"].empty()))
        << f.what << ": " << taken.body.dump();
    db::Db db = shop_.open();
    // first_text() gives an optional, so a missing row or a NULL fails the comparison instead of
    // passing as an empty string.
    EXPECT_EQ(db.query_uncached(f.stored_sql).first_text(), f.kept) << f.what;
  }
}

}  // namespace
}  // namespace orven::test
