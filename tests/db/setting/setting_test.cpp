/*
 * Exercises the commands that create, list, read, update and delete rows of the setting table,
 * called by name with JSON arguments. Most tests go through the fixture and compare the JSON that
 * comes back, with direct SQL where a round trip could hide a mistake or where a row has to hold
 * values the commands would refuse. The last test sends its calls through a real dispatcher with
 * signed tickets, since there the question is who may call what.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/master_fixture.h"
#include "db/setting.h"

namespace orven::db {
namespace {

// Every field of the payload set, each value telling its field apart.
Json full_payload() {
  // These are the thirteen fields a caller may set. The id and the two timestamps are absent
  // because the record adds them itself.
  return Json{{"id_cabang", 7},
              {"nama_perusahaan", "Toko Maju"},
              {"alamat", "Jl. Melati 3"},
              {"telepon", "0812"},
              {"path_logo", "/logo.png"},
              {"path_kartu_member", "/kartu.png"},
              {"lebar_kertas", "58mm"},
              {"tipe_nota", "thermal"},
              {"printer_struk", "Kasir-USB"},
              {"printer_invoice", "Invoice-A4"},
              {"printer_laporan", "Laporan"},
              {"format_struk", "1baris"},
              {"printer_bluetooth", "/dev/rfcomm0"}};
}

class SettingCommands : public test::MasterTest {
 protected:
  // Hands back the result unopened, so a test can look at a refusal as well as at a value.
  Result<Json> run(std::string_view name, const Json& args) { return fixture_.run(name, args); }
  Json all() {
    auto r = run("db_get_all_settings", Json::object());
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json();
  }
  // Answers the id of the new row, or 0 after recording a test failure, so a test that goes on
  // does not read a value that is not there.
  std::int64_t create(const Json& payload) {
    auto r = run("db_create_setting", {{"payload", payload}});
    EXPECT_TRUE(r) << r.error();
    return r ? r->get<std::int64_t>() : 0;
  }
};

TEST_F(SettingCommands, AnEmptyTableAnswersNothingAndChangesNothing) {
  EXPECT_EQ(all(), Json::array());
  auto one = run("db_get_setting_by_id", {{"idSetting", 1}});
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error(), "Query returned no rows");
  // Changing or deleting a row that is not there answers false and is no error, while reading it
  // by id is one.
  EXPECT_EQ(run("db_update_setting", {{"idSetting", 1}, {"payload", full_payload()}}).value(), false);
  EXPECT_EQ(run("db_delete_setting", {{"idSetting", 1}}).value(), false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setting"), 0);
}

TEST_F(SettingCommands, EveryFieldReachesItsOwnColumnAndComesBackInRecordOrder) {
  std::int64_t id = create(full_payload());
  EXPECT_EQ(id, 1);
  Json row = all().at(0);
  // The Bluetooth printer stands before the receipt format here, the reverse of the payload, so
  // the record follows its own order and not that of the input.
  const char* expected_order[] = {"id_setting",        "id_cabang",     "nama_perusahaan",   "alamat",
                                  "telepon",           "path_logo",     "path_kartu_member", "lebar_kertas",
                                  "tipe_nota",         "printer_struk", "printer_invoice",   "printer_laporan",
                                  "printer_bluetooth", "format_struk",  "created_at",        "updated_at"};
  std::size_t i = 0;
  for (const auto& [key, value] : row.items()) {
    // Stops the test before an unexpected extra key would read past the end of the array.
    ASSERT_LT(i, std::size(expected_order));
    EXPECT_EQ(key, expected_order[i++]);
  }
  // The loop alone would pass on a record that is cut short. Thirteen payload fields, the id and
  // two timestamps make 16.
  EXPECT_EQ(i, 16u);
  Json expected = full_payload();
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(row[key], value) << key;
  // The two columns the statements list in the other order than the record.
  auto q = db_.query("SELECT format_struk, printer_bluetooth FROM setting WHERE id_setting = 1");
  // Reads the columns themselves: if writing and reading both swapped these two, the JSON would
  // still come back right and the checks above would pass.
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text(0), "1baris");
  EXPECT_EQ(q.text(1), "/dev/rfcomm0");
  // Creating a row stamps neither time.
  EXPECT_EQ(row["created_at"], nullptr);
  EXPECT_EQ(row["updated_at"], nullptr);
  EXPECT_EQ(run("db_get_setting_by_id", {{"idSetting", 1}}).value(), row);
}

TEST_F(SettingCommands, PayloadRulesOfTheTable) {
  struct Case {
    const char* what;
    Json payload;
    std::string error;  // empty: accepted
  };
  // The paper width is missing here as well, but the telephone is the column the refusal names.
  Json only_name = {{"nama_perusahaan", "Toko"}};
  Json no_width = full_payload();
  // SQLite uses a column's default only when the insert leaves the column out. A null passed on
  // explicitly meets the NOT NULL rule instead.
  no_width["lebar_kertas"] = nullptr;
  Json extra = full_payload();
  extra["warna"] = "merah";
  Json negative_branch = full_payload();
  negative_branch["id_cabang"] = -1;
  Json a4 = full_payload();
  a4["lebar_kertas"] = "A4";
  Json no_name = full_payload();
  no_name.erase("nama_perusahaan");
  const Case cases[] = {
      {"only the name", only_name, "NOT NULL constraint failed: setting.telepon"},
      {"width null despite its default", no_width, "NOT NULL constraint failed: setting.lebar_kertas"},
      {"no name", no_name, "NOT NULL constraint failed: setting.nama_perusahaan"},
      {"a key of another name", extra, ""},
      {"a negative branch", negative_branch, ""},
      {"A4 paper", a4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::int64_t before = count("SELECT COUNT(*) FROM setting");
    auto r = run("db_create_setting", {{"payload", c.payload}});
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      Json row = run("db_get_setting_by_id", {{"idSetting", *r}}).value();
      const Json fields = full_payload();
      for (const auto& [key, value] : fields.items()) {
        // Compares only what the payload held. The unknown key is not a field of the full payload,
        // so it is never looked for in the record; it just must not cause a refusal.
        if (c.payload.contains(key)) {
          EXPECT_EQ(row[key], c.payload[key]) << key;
        }
      }
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      // A refused insert must leave no row behind.
      EXPECT_EQ(count("SELECT COUNT(*) FROM setting"), before);
    }
  }

  // Values of the wrong type are turned away while the arguments are decoded, so the message names
  // the command and its argument instead of a table column.
  Json fraction = full_payload();
  fraction["id_cabang"] = 2.5;
  Json number_as_text = full_payload();
  number_as_text["telepon"] = 812;
  for (const Json& bad : {fraction, number_as_text}) {
    auto r = run("db_create_setting", {{"payload", bad}});
    ASSERT_FALSE(r);
    // A match at position 0 means the message starts this way; the rest of its wording is left
    // open.
    EXPECT_EQ(r.error().rfind("invalid args `payload` for command `db_create_setting`", 0), 0u) << r.error();
  }
}

TEST_F(SettingCommands, UpdateOverwritesEveryColumnAndStampsOnlyUpdatedAt) {
  create(full_payload());
  Json payload = full_payload();
  payload["nama_perusahaan"] = "Toko Baru";
  // A key left out and a key set to null do the same: both clear the column. The update replaces
  // the whole row and does not merge, so the old address must be gone.
  payload.erase("alamat");
  payload["printer_struk"] = nullptr;
  auto r = run("db_update_setting", {{"idSetting", 1}, {"payload", payload}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, true);
  Json row = all().at(0);
  EXPECT_EQ(row["nama_perusahaan"], "Toko Baru");
  EXPECT_EQ(row["alamat"], nullptr);
  EXPECT_EQ(row["printer_struk"], nullptr);
  EXPECT_EQ(row["created_at"], nullptr);
  ASSERT_TRUE(row["updated_at"].is_string());
  // The time itself changes with each run, so only its shape is checked, and regex_match requires
  // the whole string to fit.
  EXPECT_TRUE(
      std::regex_match(row["updated_at"].get<std::string>(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));

  // A refused update must keep the old row whole, which is why the telephone is read again
  // afterwards.
  Json refused = payload;
  refused["telepon"] = nullptr;
  auto bad = run("db_update_setting", {{"idSetting", 1}, {"payload", refused}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "NOT NULL constraint failed: setting.telepon");
  EXPECT_EQ(all().at(0)["telepon"], "0812");
}

TEST_F(SettingCommands, TheLowestRowIsInForceAndADeletedLastIdComesBack) {
  Json second = full_payload();
  second["nama_perusahaan"] = "Cabang Dua";
  create(full_payload());
  create(second);
  // The ids run 1, 2, 3, so the next deletion removes the highest one.
  EXPECT_EQ(create(second), 3);
  EXPECT_EQ(all().at(0)["id_setting"], 1);
  EXPECT_EQ(run("db_delete_setting", {{"idSetting", 3}}).value(), true);
  // The freed id is given out again: with rows 1 and 2 left, the next is 3. An id kept elsewhere
  // may therefore come to mean another row.
  EXPECT_EQ(create(second), 3);
  EXPECT_EQ(run("db_delete_setting", {{"idSetting", 1}}).value(), true);
  Json rows = all();
  ASSERT_EQ(rows.size(), 2u);
  // With row 1 gone, the list begins with row 2, so the second shop's settings take over.
  EXPECT_EQ(rows[0]["id_setting"], 2);
  EXPECT_EQ(rows[0]["nama_perusahaan"], "Cabang Dua");
}

// Rows copied from an older database may hold numbers where text belongs;
// the shop's settings must still read instead of vanishing from every screen.
TEST_F(SettingCommands, StrayStorageClassesReadAsText) {
  // Inserted by SQL because the commands refuse such values, for example a telephone given as a
  // number.
  db_.exec(
      "INSERT INTO setting (id_setting, id_cabang, nama_perusahaan, telepon, lebar_kertas, tipe_nota, path_logo, "
      "path_kartu_member, printer_struk, created_at) "
      "VALUES (1, 'pusat', 'Toko', 812, 58, 'thermal', '', '', 1.5, '2024-01-02 03:04:05')");
  db_.exec(
      "INSERT INTO setting (id_setting, id_cabang, nama_perusahaan, telepon, lebar_kertas, tipe_nota, path_logo, "
      "path_kartu_member) VALUES (2, 2.5, 'Dua', '', '80', 'mini', '', '')");
  Json rows = all();
  ASSERT_EQ(rows.size(), 2u);
  // Neither a word nor the fraction 2.5 in the second row is a whole branch number, so both read
  // as null and the rest of the row still comes through.
  EXPECT_EQ(rows[0]["id_cabang"], nullptr);
  EXPECT_EQ(rows[0]["telepon"], "812");
  EXPECT_EQ(rows[0]["lebar_kertas"], "58");
  EXPECT_EQ(rows[0]["printer_struk"], "1.5");
  EXPECT_EQ(rows[0]["created_at"], "2024-01-02 03:04:05");
  EXPECT_EQ(rows[1]["id_cabang"], nullptr);
  EXPECT_EQ(rows[1]["lebar_kertas"], "80");
  EXPECT_EQ(run("db_get_setting_by_id", {{"idSetting", 1}}).value()["lebar_kertas"], "58");
}

TEST_F(SettingCommands, OnlyAnAdminChangesSettingsWhileAnyoneReadsThem) {
  // The dispatcher and the tickets attached below must share this one object, because a ticket has
  // to be checked with the same key that issued it.
  app::ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  app::Dispatcher dispatcher(app::command_table(), fixture_.context(), &tickets);
  // Leaving out the user sends the call without a ticket, as from someone who is not signed in.
  auto call = [&](std::string name, Json args, std::optional<std::int64_t> signed_in) {
    app::Call c{std::move(name), std::move(args), std::nullopt};
    if (signed_in) c.actor_ticket = fixture_.ticket(tickets, *signed_in);
    return dispatcher.call(std::move(c));
  };
  // The row has to exist, or a refused update or delete would have had nothing to change anyway.
  create(full_payload());
  const Json update = {{"idSetting", 1}, {"payload", full_payload()}};
  // The logo path names no existing file, yet the expected answer is the refusal by role, so the
  // role is checked before the file is looked for.
  const std::pair<const char*, Json> admin_only[] = {
      {"db_create_setting", {{"payload", full_payload()}}},
      {"db_update_setting", update},
      {"db_delete_setting", {{"idSetting", 1}}},
      {"db_save_logo_toko", {{"sourcePath", "/tidak/ada.png"}}},
  };
  for (const auto& [name, args] : admin_only) {
    EXPECT_EQ(call(name, args, test::kKasir).body, "Aksi ini hanya untuk Admin") << name;
    EXPECT_EQ(call(name, args, std::nullopt).body, "Aksi ini hanya untuk Admin") << name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM setting"), 1);
  // The same update passes for an admin, which shows that the refusals came from the role and not
  // from the arguments.
  EXPECT_TRUE(call("db_update_setting", update, test::kAdmin).ok);

  // The full list can be read without signing in, whereas a single row by id needs a signed-in
  // user, though not an admin.
  auto signed_out = call("db_get_all_settings", Json::object(), std::nullopt);
  EXPECT_TRUE(signed_out.ok) << signed_out.body;
  EXPECT_TRUE(call("db_get_setting_by_id", {{"idSetting", 1}}, test::kKasir).ok);
  EXPECT_FALSE(call("db_get_setting_by_id", {{"idSetting", 1}}, std::nullopt).ok);
}

}  // namespace
}  // namespace orven::db
