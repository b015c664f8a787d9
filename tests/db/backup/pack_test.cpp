/*
 * Drives db_backup_pack through the command layer and reads each package back with
 * inspect_backup_package, so the checks rest on what the file holds and not only on the answer.
 * The fixture sets up two photos that products name and one that none does; the tests then vary
 * the password, the photo switch, the destination folder and the acting user. Beside the answer
 * they look at the traces a pack leaves: the audit row, the last backup time, the tmp folder and
 * the names in the backup folder. The last test repeats the main path over the bridge of a running
 * program.
 */
#include <fmt/format.h>

#include "app/actor_ticket.h"
#include "db/backup/backup_fixture.h"
#include "db/backup_format.h"
#include "db/codec/unicode_text.h"
#include "db/store/own_files.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"
#include "test_support/program.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::write_file;

constexpr const char* kSaved = "sandi-tersimpan-1";
constexpr const char* kNoSavedPassword =
    "Kata sandi backup belum diatur. Atur dulu di bagian Keamanan backup, atau isi kata sandi manual.";

class PackBackup : public BackupTest {
 protected:
  PackBackup() {
    fs::create_directories(photo_dir());
    write_file(photo_dir() / "a.jpg", "foto-a");
    write_file(photo_dir() / "b.webp", "foto-b");
    // A file no product names stays out of every package.
    write_file(photo_dir() / "sisa.jpg", "foto-sisa");
    // Only these two names are tied to products, so a package with photos counts 2; a count of 3
    // would mean that sisa.jpg slipped in.
    Db db = open();
    test::name_photos(db, {"a.jpg", "b.webp"});
  }
  fs::path photo_dir() const { return get_media_dir(fx_.app()) / "produk"; }
  void save_password() {
    // A JSON null is the success answer. ASSERT_EQ leaves only this helper when it fails, so the
    // calling test still runs on.
    ASSERT_EQ(admin("db_backup_set_password", {{"actorId", 1}, {"password", kSaved}, {"confirm", kSaved}}), nullptr);
  }
  // The arguments are a copy, so adding the actor does not touch the caller's cases. A success is
  // an object with the package's name and path, a refusal is the message as a string; hence the
  // is_object checks before fields are read.
  Json pack(Json args = Json::object()) {
    args["actorId"] = 1;
    return admin("db_backup_pack", args);
  }
  // Which of the passwords opens the package: its photo count, or the message.
  Result<std::int64_t> photos_in(const Json& info, const std::optional<std::string>& password) {
    auto inspection =
        inspect_backup_package(info["path"].get<std::string>(), password, test::own_path(tmp()), OwnFiles(fx_.app()));
    if (!inspection) return inspection.failure();
    // Relies on the photo count being the last entry of counts. A new count added behind it would
    // change what the tests here compare.
    return inspection->counts.back().second;
  }
  std::string last_audit_detail() {
    // The newest row by id is the one of the latest pack. The result is dereferenced unchecked, so
    // call this only after a pack that succeeded.
    return *open().query("SELECT detail FROM audit_log WHERE aksi = 'backup.create' ORDER BY id DESC").first_text();
  }
};

TEST_F(PackBackup, ATypedPasswordWinsTheSavedOneIsUsedOnlyWhenAskedAndNoneGivesAPlainPackage) {
  save_password();
  struct Case {
    Json args;
    std::optional<std::string> opens_with;  // none: a plain package
  };
  // An empty or null password counts as not typed: with useSavedPassword true the saved one is
  // used, with false the package is plain. In the first row the typed password stands although the
  // saved one was asked for as well.
  const Case cases[] = {
      {{{"password", "sandi-ketik-22"}, {"useSavedPassword", true}}, "sandi-ketik-22"},
      {{{"password", ""}, {"useSavedPassword", false}}, std::nullopt},
      {{{"password", ""}, {"useSavedPassword", true}}, kSaved},
      {{{"password", nullptr}, {"useSavedPassword", true}}, kSaved},
      {Json::object(), std::nullopt},
      // Spaces around a typed password are part of it.
      {{{"password", "  sandi ketik  "}}, "  sandi ketik  "},
  };
  for (const Case& c : cases) {
    Json info = pack(c.args);
    ASSERT_TRUE(info.is_object()) << c.args << info;
    EXPECT_EQ(info["encrypted"], c.opens_with.has_value()) << c.args;
    EXPECT_EQ(photos_in(info, c.opens_with).value(), 2) << c.args;
    bool encrypted = c.opens_with.has_value();
    // Doubled braces print as single ones and the bool prints as true or false, so the text
    // matches the stored JSON byte for byte, key order included.
    EXPECT_EQ(last_audit_detail(), fmt::format(R"({{"file":"{}","paket":true,"terenkripsi":{},"foto":true}})",
                                               info["name"].get<std::string>(), encrypted))
        << c.args;
    if (encrypted) {
      // Tries the password that must not fit: the saved one against a typed package, a typed one
      // against the saved. This shows which of the two really encrypted the file.
      std::string other = *c.opens_with == kSaved ? "sandi-ketik-22" : kSaved;
      EXPECT_EQ(photos_in(info, other).error(), "Kata sandi salah, atau berkas backup rusak") << c.args;
    }
  }
  auto trimmed = photos_in(pack({{"password", "  sandi ketik  "}}), "sandi ketik");
  EXPECT_FALSE(trimmed.ok());
  EXPECT_TRUE(tmp_is_clean());
}

TEST_F(PackBackup, AskingForTheSavedPasswordWhenNoneIsSavedWritesNothing) {
  EXPECT_EQ(pack({{"useSavedPassword", true}}), kNoSavedPassword);
  // "pendek" has 6 characters, two short of the minimum. Neither refusal may leave a file, a
  // backup time or an audit row behind.
  EXPECT_EQ(pack({{"password", "pendek"}}), "Kata sandi backup minimal 8 karakter");
  EXPECT_TRUE(fs::is_empty(backup_dir()));
  EXPECT_EQ(metadata(kLastBackupAtKey), std::nullopt);
  EXPECT_EQ(audit_rows("backup.create"), 0);
  EXPECT_TRUE(tmp_is_clean());
}

TEST_F(PackBackup, PhotosGoInUnlessSwitchedOffAndTheTimeIsRecorded) {
  // File names and the recorded time follow this clock: 07:08:09 on 2026-05-06 becomes
  // 20260506-070809.
  test::PinnedClock clock("2026-05-06 07:08:09");
  // A null withMedia acts like a missing one, and photos go in.
  Json with_photos = pack({{"withMedia", nullptr}});
  ASSERT_TRUE(with_photos.is_object()) << with_photos;
  EXPECT_EQ(with_photos["name"], "orven-backup-20260506-070809.orvenbak");
  EXPECT_EQ(with_photos["kind"], "manual");
  EXPECT_EQ(photos_in(with_photos, std::nullopt).value(), 2);
  EXPECT_EQ(metadata(kLastBackupAtKey), "2026-05-06 07:08:09");

  clock.set("2026-05-06 07:09:00");
  Json without = pack({{"withMedia", false}});
  EXPECT_EQ(photos_in(without, std::nullopt).value(), 0);
  EXPECT_EQ(last_audit_detail(),
            R"({"file":"orven-backup-20260506-070900.orvenbak","paket":true,"terenkripsi":false,"foto":false})");
  // Packs in a row keep every earlier package.
  Json again = pack();
  // The clock still stands at 07:09:00, so the plain name is taken and the next free number is
  // added.
  EXPECT_EQ(again["name"], "orven-backup-20260506-070900-1.orvenbak");
  // The list is in byte order: '-' sorts before '.', which puts the -1 package ahead of the one
  // made before it.
  EXPECT_EQ(names_in(backup_dir()), (std::vector<std::string>{"orven-backup-20260506-070809.orvenbak",
                                                              "orven-backup-20260506-070900-1.orvenbak",
                                                              "orven-backup-20260506-070900.orvenbak"}));
  EXPECT_EQ(mode_of(again["path"].get<std::string>()), 0600u);
}

TEST_F(PackBackup, OnlyTheBlankDestinationMakesTheSecondCopy) {
  fs::path second = fx_.dir() / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
  fs::path usb = fx_.dir() / "usb";

  Json blank = pack({{"destDir", "   "}});
  ASSERT_TRUE(blank.is_object()) << blank;
  EXPECT_EQ(fs::path(blank["path"].get<std::string>()).parent_path(), backup_dir());
  EXPECT_EQ(blank["salinan_kedua"], "Tersalin ke " + (second / blank["name"].get<std::string>()).string());

  // The decision rests on the argument: the backup folder named is a chosen folder.
  Json named_backup_dir = pack({{"destDir", backup_dir().string()}});
  ASSERT_TRUE(named_backup_dir.is_object()) << named_backup_dir;
  EXPECT_EQ(fs::path(named_backup_dir["path"].get<std::string>()).parent_path(), backup_dir());
  EXPECT_EQ(named_backup_dir["salinan_kedua"], nullptr);

  // The usb folder does not exist yet and the spaces around its path are dropped, so the package
  // lands in a folder made for it.
  Json chosen = pack({{"destDir", " " + usb.string() + " "}});
  ASSERT_TRUE(chosen.is_object()) << chosen;
  EXPECT_EQ(fs::path(chosen["path"].get<std::string>()).parent_path(), usb);
  EXPECT_EQ(chosen["salinan_kedua"], nullptr);
  // One name only: neither the named backup folder nor the chosen one led to a second copy.
  EXPECT_EQ(names_in(second), (std::vector<std::string>{blank["name"].get<std::string>()}));

  // Other folders of the program are never a destination.
  for (const fs::path& own : {data_dir(), data_dir() / "media", data_dir() / "baru"}) {
    EXPECT_EQ(pack({{"destDir", own.string()}}),
              fmt::format("Gagal membuat backup ke {}: Tidak dapat menulis ke folder data aplikasi", own.string()));
  }
  EXPECT_FALSE(fs::exists(data_dir() / "baru"));
  // The three packs that succeeded; the refused destinations add no row.
  EXPECT_EQ(audit_rows("backup.create"), 3);
}

TEST_F(PackBackup, ARelativeFolderIsRefusedAsARelativeFileIsAndMadeFoldersAreTheOwnersAlone) {
  for (std::string dir : {"../etc/passwd", "usb", " usb/baru ", "./"}) {
    app::Reply reply = call(1, "db_backup_pack", {{"actorId", 1}, {"destDir", dir}});
    EXPECT_FALSE(reply.ok) << dir;
    // The message quotes the path after trimming, so " usb/baru " is reported as `usb/baru`.
    EXPECT_EQ(reply.body, fmt::format("invalid args `destDir` for command `db_backup_pack`: path `{}` is not absolute",
                                      trim_white_space(dir)));
  }
  EXPECT_FALSE(fs::exists("usb"));
  EXPECT_FALSE(fs::is_directory("../etc/passwd"));
  EXPECT_EQ(audit_rows("backup.create"), 0);

  // Both levels are missing here, so the parent made on the way is checked for its mode as well as
  // the last folder.
  fs::path usb = fx_.dir() / "usb" / "backup";
  Json made = pack({{"destDir", usb.string()}});
  ASSERT_TRUE(made.is_object()) << made;
  EXPECT_EQ(mode_of(usb.parent_path()), 0700u);
  EXPECT_EQ(mode_of(usb), 0700u);
}

TEST_F(PackBackup, AFailingSecondCopyStillAnswersThePackage) {
  fs::path second = fx_.dir() / "kedua";
  ASSERT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second.string()}}), nullptr);
  // With a plain file in its place, the second folder can be neither opened nor made again.
  fs::remove(second);
  write_file(second, "bukan folder");
  Json info = pack();
  ASSERT_TRUE(info.is_object()) << info;
  EXPECT_TRUE(info["salinan_kedua"].get<std::string>().starts_with("GAGAL: ")) << info;
  EXPECT_TRUE(fs::exists(info["path"].get<std::string>()));
  EXPECT_EQ(audit_rows("backup.create"), 1);
}

TEST_F(PackBackup, AKasirIsRefusedAndNothingIsWritten) {
  app::Reply reply = call(2, "db_backup_pack", {{"actorId", 2}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Aksi ini hanya untuk Admin");
  EXPECT_TRUE(fs::is_empty(backup_dir()));
}

// The real program: a package made and inspected through its bridge.
TEST(BackupBridge, APackageIsMadeAndInspectedThroughTheRealBridge) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  auto [admin, kasir] = add_bridge_users(data);
  test::Answer made = program.call("db_backup_pack", R"({"actorId":1,"password":"sandi-paket-1"})", admin);
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.body["kind"], "manual");
  EXPECT_EQ(made.body["encrypted"], true);
  // The path alone is not enough for an encrypted package: the answer asks for the password, and
  // the next call supplies it.
  Json path_only{{"path", made.body["path"]}};
  EXPECT_EQ(program.call("db_inspect_backup", path_only.dump(), admin).body,
            "PERLU_KATA_SANDI: backup ini dienkripsi — masukkan kata sandi backup");
  Json with_password{{"path", made.body["path"]}, {"password", "sandi-paket-1"}};
  test::Answer inspected = program.call("db_inspect_backup", with_password.dump(), admin);
  ASSERT_EQ(inspected.status, 200) << inspected.body;
  // Written as a literal, so a change of the schema version has to be followed here.
  EXPECT_EQ(inspected.body["schema_version"], 10);
  EXPECT_EQ(inspected.body["counts"][0], Json::array({"users", 2}));
  EXPECT_EQ(inspected.body["counts"][6], Json::array({"foto_produk", 0}));

  // The kasir sends the correct password for the inspection, so the refusal can only come from the
  // role.
  const std::pair<std::string, std::string> kasir_calls[] = {{"db_backup_pack", R"({"actorId":2})"},
                                                             {"db_inspect_backup", with_password.dump()}};
  for (const auto& [name, body] : kasir_calls) {
    test::Answer refused = program.call(name, body, kasir);
    EXPECT_EQ(refused.status, 400) << name;
    EXPECT_EQ(refused.body, "Aksi ini hanya untuk Admin") << name;
  }
}

}  // namespace
}  // namespace orven::db
