// The program's own files named by a caller as a file to read: every command
// that would open such a path with a plain descriptor refuses it first, so
// the database's locks are never dropped and another process that opens and
// closes pos.db never deletes the -wal the program still writes into.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>

#include "db/backup/backup_fixture.h"
#include "db/backup_format.h"
#include "db/snapshot.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/permissions_bind.h"
#include "test_support/program.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using test::write_file;

// Each command that reads a caller's path, with the path put in its arguments.
struct PathCommand {
  std::string name;
  std::function<Json(const std::string&)> args;
};

std::vector<PathCommand> path_commands() {
  return {
      {"db_inspect_backup",
       [](const std::string& p) {
         return Json{{"path", p}};
       }},
      {"db_import_legacy_preview",
       [](const std::string& p) {
         return Json{{"path", p}};
       }},
      {"db_import_legacy_db",
       [](const std::string& p) {
         return Json{{"actorId", 1}, {"path", p}};
       }},
      {"db_csv_preview",
       [](const std::string& p) {
         return Json{{"entity", "kategori"}, {"path", p}};
       }},
      {"db_csv_import",
       [](const std::string& p) {
         return Json{{"actorId", 1}, {"entity", "kategori"}, {"path", p}, {"mode", "skip"}};
       }},
      {"db_restore_backup",
       [](const std::string& p) {
         return Json{{"actorId", 1}, {"path", p}};
       }},
      {"db_save_produk_foto",
       [](const std::string& p) {
         return Json{{"actorId", 1}, {"idProduk", 1}, {"sourcePath", p}};
       }},
      {"db_save_logo_toko",
       [](const std::string& p) {
         return Json{{"sourcePath", p}};
       }},
  };
}

TEST_F(BackupTest, EveryCommandThatReadsACallersPathRefusesTheProgramsOwnFilesByDeviceAndInode) {
  // An open connection keeps the -wal and -shm there.
  Db held = open();
  test::add_product(held, "P1", "Produk", 0);
  write_file(data_dir() / db::kActorKeyFile, "kunci");
  write_file(data_dir() / std::string(kPasswordFileName), "sandi");
  fs::create_directories(data_dir() / "logs");
  write_file(data_dir() / "logs" / "app.log", "log");
  write_file(data_dir() / "logs" / "app_2026-01-01_10-00-00.log", "log lama");
  fs::create_directories(tmp());
  fs::path other = fx_.dir() / "lain";
  fs::create_directories(other);
  fs::create_symlink(data_dir() / "pos.db", other / "tautan.db");
  fs::create_hard_link(data_dir() / "pos.db", other / "kedua.db");
  fs::create_hard_link(data_dir() / db::kActorKeyFile, other / "kunci.csv");

  // each of the program's own files, by another path too -> the refusal
  const std::pair<fs::path, const char*> own_files[] = {
      {data_dir() / "pos.db", kRestoreOfLiveDatabase},
      {data_dir() / "pos.db-wal", kRestoreOfLiveDatabase},
      {data_dir() / "pos.db-shm", kRestoreOfLiveDatabase},
      {data_dir() / "tmp" / ".." / "pos.db", kRestoreOfLiveDatabase},
      {other / "tautan.db", kRestoreOfLiveDatabase},
      {other / "kedua.db", kRestoreOfLiveDatabase},
      {data_dir() / db::kActorKeyFile, kOwnFileRefused},
      {other / "kunci.csv", kOwnFileRefused},
      {data_dir() / std::string(kPasswordFileName), kOwnFileRefused},
      {data_dir() / "logs" / "app.log", kOwnFileRefused},
      {data_dir() / "logs" / "app_2026-01-01_10-00-00.log", kOwnFileRefused},
  };
  for (const PathCommand& command : path_commands()) {
    for (const auto& [file, message] : own_files) {
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(admin(command.name, command.args(file.string())), message) << command.name << " " << file;
    }
  }
  // The import copies the file's -wal beside it as well.
  fs::path foreign = other / "lain.db";
  test::write_file(foreign, "SQLite format 3");
  fs::create_hard_link(data_dir() / "pos.db-wal", other / "lain.db-wal");
  EXPECT_EQ(admin("db_import_legacy_db", {{"actorId", 1}, {"path", foreign.string()}}), kRestoreOfLiveDatabase);
  EXPECT_EQ(audit_rows("csv.import"), 0);
  EXPECT_TRUE(fs::is_empty(backup_dir()));
}

// A copy of pos.db is no file of the program: the guard asks which file,
// never which bytes.
TEST_F(BackupTest, ACopyOfTheDatabaseIsReadAsAnyOtherFile) {
  open().exec("PRAGMA wal_checkpoint(TRUNCATE)");
  fs::path copy = fx_.dir() / "salinan.db";
  fs::copy_file(data_dir() / "pos.db", copy);
  Json inspected = admin("db_inspect_backup", {{"path", copy.string()}});
  ASSERT_TRUE(inspected.is_object()) << inspected;
  EXPECT_EQ(inspected["counts"][0], Json::array({"users", 2}));
}

// The reproduction of the dropped locks, through the real program: the five
// commands with the live path, then one open and close of pos.db from another
// process. The -wal stays, and a write answered afterwards survives a kill.
TEST(OwnFilesBridge, TheLivePathLeavesTheDatabasesLocksInPlace) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  auto [admin, kasir] = add_bridge_users(data);
  std::string live = (data / "pos.db").string();
  // The program's pooled connection is open on pos.db.
  ASSERT_EQ(program.call("db_get_kategori_list", "{}", admin).status, 200);

  const std::pair<std::string, Json> calls[] = {
      {"db_inspect_backup", {{"path", live}}},
      {"db_import_legacy_preview", {{"path", live}}},
      {"db_import_legacy_db", {{"actorId", 1}, {"path", live}}},
      {"db_csv_preview", {{"entity", "kategori"}, {"path", live}}},
      {"db_csv_import", {{"actorId", 1}, {"entity", "kategori"}, {"path", live}, {"mode", "skip"}}},
  };
  for (const auto& [name, args] : calls) {
    test::Answer refused = program.call(name, args.dump(), admin);
    EXPECT_EQ(refused.status, 400) << name;
    EXPECT_EQ(refused.body, kRestoreOfLiveDatabase) << name;
  }
  // A cashier learns nothing of the path.
  Json kasir_import{{"actorId", 2}, {"entity", "kategori"}, {"path", live}, {"mode", "skip"}};
  EXPECT_EQ(program.call("db_csv_import", kasir_import.dump(), kasir).body, "Aksi ini hanya untuk Admin");

  expect_a_write_survives_a_kill(program, data, admin);
}

// A sale of one piece through the bridge; its id when acknowledged.
std::optional<std::string> post_sale(const test::Program& program, const std::string& ticket, std::int64_t product) {
  test::Answer sold = test::post_sale(program, ticket, product, 1'000, 1);
  if (sold.status != 200) {
    ADD_FAILURE() << sold.body;
    return std::nullopt;
  }
  return sold.body["id_penjualan"].get<std::string>();
}

// Files put beside a backup the user picks, linking to the live database's
// own: SQLite opens no file beside the picked one (it would take a -shm
// linked there for its own and rebuild the live wal-index from the file's
// -wal), so each command reads the file, its -wal and its -journal only,
// into a private copy; a -wal or -journal that is a link, or that is one of
// the program's own files, is refused before anything is read. Afterwards the program still reads
// its own shop, and a sale it acknowledged survives a kill.
TEST(OwnFilesBridge, NoFileBesideAPickedDatabaseIsOpenedAndAcknowledgedSalesSurviveAKill) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  std::string ticket = test::set_up_shop(program).admin_ticket;
  fs::path live = data / "pos.db";
  std::int64_t product = 0;
  {
    Db db = Db::open(test::own_path(live));
    product = test::add_product(db, "P-1", "Teh", 0, {{1, 1, 900, 1'000}});
    test::open_stock(db, product, 1'000);
  }
  const Json first_run = program.call("db_setup_status").body;

  // A backup of the shop in WAL mode with rows in its -wal, kept open so the
  // -wal stays. Its settings row is left out: the online-edition import takes
  // only whole numbers in the paper width.
  fs::path backup = dir / "cadangan.db";
  {
    Db shop = Db::open(test::own_path(live));
    ASSERT_TRUE(copy_database_to_scratch_file(shop, test::own_path(backup)));
  }
  Db writer = Db::open(test::own_path(backup));
  writer.exec("DELETE FROM setting; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
  writer.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('Dari wal', 9)");

  enum class Link { Hard, Symbolic };
  struct Companion {
    std::string suffix;  // beside the picked file
    Link link;
    std::string live_side;  // the live file it links to
  };
  const Companion companions[] = {
      {"-shm", Link::Hard, "-shm"},     {"-shm", Link::Symbolic, "-shm"}, {"-journal", Link::Hard, "-wal"},
      {"-journal", Link::Symbolic, ""}, {"-wal", Link::Hard, "-wal"},     {"-wal", Link::Symbolic, "-wal"},
  };
  struct Command {
    std::string name;
    Json args;
    std::string link_refused;  // the answer for a -wal or -journal that is a symbolic link
  };
  fs::path picked = dir / "dipilih.db";
  const Command commands[] = {
      {"db_inspect_backup", {{"path", picked.string()}}, "Gagal menyalin backup: Too many levels of symbolic links"},
      {"db_import_legacy_preview",
       {{"path", picked.string()}},
       "Gagal menyalin sumber: Too many levels of symbolic links"},
      {"db_restore_backup",
       {{"actorId", 1}, {"path", picked.string()}},
       "Gagal menyalin backup: Too many levels of symbolic links"},
      {"db_import_legacy_db",
       {{"actorId", 1}, {"path", picked.string()}},
       "Gagal menyalin sumber: Too many levels of symbolic links"},
  };
  for (const Command& command : commands) {
    for (const Companion& companion : companions) {
      std::string what = command.name + " " + companion.suffix + (companion.link == Link::Hard ? " hard" : " symbolic");
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(picked.string() + suffix);
      fs::copy_file(backup, picked);
      if (companion.suffix != "-wal") fs::copy_file(backup.string() + "-wal", picked.string() + "-wal");
      fs::path target = live.string() + companion.live_side;
      // The program's kept connections hold the live -wal and -shm open.
      ASSERT_TRUE(post_sale(program, ticket, product)) << what;
      ASSERT_TRUE(fs::exists(target)) << what;
      fs::path beside = picked.string() + companion.suffix;
      if (companion.link == Link::Hard) {
        fs::create_hard_link(target, beside);
      } else {
        fs::create_symlink(target, beside);
      }

      test::Answer answer = program.call(command.name, command.args.dump(), ticket);
      if (companion.suffix != "-shm") {
        EXPECT_EQ(answer.status, 400) << what;
        EXPECT_EQ(answer.body, companion.link == Link::Hard ? kRestoreOfLiveDatabase : command.link_refused) << what;
      } else {
        EXPECT_EQ(answer.status, 200) << what << ": " << answer.body;
      }
      // The import gives every account a fresh ticket value.
      if (command.name == "db_import_legacy_db") {
        test::Answer login = program.call("db_login_user", R"({"identifier": "budi", "password": "rahasia123"})");
        ASSERT_EQ(login.status, 200) << what << ": " << login.body;
        ticket = login.headers.find("X-Orven-Actor-Ticket")->second;
      }
      EXPECT_EQ(program.call("db_setup_status").body, first_run) << what;
      EXPECT_TRUE(post_sale(program, ticket, product)) << what;
    }
  }
  // What the picked file's -wal held came in with the restore and the import.
  EXPECT_EQ(program.call("db_get_kategori_list", "{}", ticket).body.dump().find("Dari wal") != std::string::npos, true);

  std::vector<std::string> acknowledged;
  for (int i = 0; i < 5; ++i) {
    if (auto id = post_sale(program, ticket, product)) acknowledged.push_back(*id);
  }
  ASSERT_EQ(acknowledged.size(), 5u);
  program.stop(SIGKILL);

  Db db = Db::open(test::own_path(live));
  EXPECT_EQ(db.query("PRAGMA integrity_check").first_text(), "ok");
  for (const std::string& id : acknowledged) {
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM penjualan WHERE id_penjualan = ?1").bind_all(id).single_int64(), 1) << id;
  }
}

// Which files count as the program's own, by device and inode: every file of
// the data folder at any depth, the photos and logo of media/ aside, and the
// logs; a link among them does not make what it names the program's own,
// and a file under several names is what its strictest name makes it.
TEST_F(BackupTest, EveryFileOfTheDataFolderButMediaIsTheProgramsOwn) {
  Db held = open();
  fs::path media = get_media_dir(fx_.app()) / "produk";
  fs::path outside = fx_.dir() / "luar";
  fs::create_directories(media);
  fs::create_directories(outside);
  fs::create_directories(backup_dir());
  fs::create_directories(tmp() / "orven-unpack-x" / "media");
  write_file(backup_dir() / "orven-backup-20260101-000000.db", "cadangan");
  write_file(backup_dir() / "pre-reset-20260101-000000.db", "salinan pengaman");
  write_file(tmp() / "orven-unpack-x" / "media" / "a.jpg", "dibongkar");
  write_file(data_dir() / std::string(kPasswordFileName), "sandi");
  write_file(media / "foto.jpg", "foto");
  write_file(outside / "lain.jpg", "lain");
  fs::create_symlink(outside / "lain.jpg", backup_dir() / "tautan.db");
  fs::create_hard_link(data_dir() / std::string(kPasswordFileName), backup_dir() / "sandi.db");

  const OwnFiles own(fx_.app());
  auto kind = [&](const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return own.which(st);
  };
  const std::pair<fs::path, OwnFiles::Kind> cases[] = {
      {data_dir() / "pos.db", OwnFiles::Kind::Database},
      {data_dir() / "pos.db-wal", OwnFiles::Kind::Database},
      {data_dir() / "pos.db-shm", OwnFiles::Kind::Database},
      {data_dir() / std::string(kPasswordFileName), OwnFiles::Kind::Other},
      {backup_dir() / "orven-backup-20260101-000000.db", OwnFiles::Kind::Backup},
      {backup_dir() / "pre-reset-20260101-000000.db", OwnFiles::Kind::Backup},
      {backup_dir() / "sandi.db", OwnFiles::Kind::Other},
      {tmp() / "orven-unpack-x" / "media" / "a.jpg", OwnFiles::Kind::Other},
      {media / "foto.jpg", OwnFiles::Kind::None},
      {outside / "lain.jpg", OwnFiles::Kind::None},
  };
  for (const auto& [file, expected] : cases) EXPECT_EQ(kind(file), expected) << file;
}

// The folder whose sub-folders vanish as the own-files walk is about to
// enter them, as an inspection's unpack folder is removed when it ends.
fs::path g_vanishing_parent;
int g_vanished = 0;

void remove_folder_of_vanishing_parent(const fs::path& folder) {
  if (folder.parent_path() != g_vanishing_parent) return;
  std::error_code ec;
  if (fs::remove_all(folder, ec) > 0) ++g_vanished;
}

class VanishingFolders {
 public:
  explicit VanishingFolders(fs::path parent) {
    g_vanishing_parent = std::move(parent);
    g_vanished = 0;
    set_own_files_seam(remove_folder_of_vanishing_parent);
  }
  ~VanishingFolders() {
    set_own_files_seam(nullptr);
    g_vanishing_parent.clear();
  }
  VanishingFolders(const VanishingFolders&) = delete;
  VanishingFolders& operator=(const VanishingFolders&) = delete;
};

// A folder of tmp/ removed at the moment the walk would enter it ends
// nothing: the key, the password, the lock, the logs and the backups are
// still the program's own, and a link to the key under media/ is refused.
TEST_F(BackupTest, TheOwnFilesAreKnownWhenAFolderOfTmpVanishesDuringTheWalk) {
  Db held = open();
  write_file(data_dir() / db::kActorKeyFile, "kunci");
  write_file(data_dir() / std::string(kPasswordFileName), "sandi");
  write_file(data_dir() / db::kDataFolderLockFile, "");
  fs::create_directories(data_dir() / "logs");
  fs::create_directories(backup_dir());
  write_file(data_dir() / "logs" / "app.log", "log");
  write_file(data_dir() / "logs" / "app_2026-01-01_10-00-00.log", "log lama");
  write_file(backup_dir() / "orven-backup-20260101-000000.db", "cadangan");
  fs::path media = get_media_dir(fx_.app()) / "produk";
  fs::create_directories(media);
  fs::create_hard_link(data_dir() / db::kActorKeyFile, media / "kunci.csv");
  auto unpack_folders = [&] {
    for (char c = 'a'; c <= 'f'; ++c) {
      fs::path media_copy = tmp() / fmt::format("orven-unpack-{}", c) / "media";
      fs::create_directories(media_copy);
      write_file(media_copy / "a.jpg", "x");
    }
  };
  VanishingFolders vanishing(tmp());

  unpack_folders();
  const OwnFiles own(fx_.app());
  EXPECT_EQ(g_vanished, 6);
  EXPECT_FALSE(own.walk_failure());
  const std::pair<fs::path, OwnFiles::Kind> cases[] = {
      {data_dir() / "pos.db", OwnFiles::Kind::Database},
      {data_dir() / db::kActorKeyFile, OwnFiles::Kind::Other},
      {data_dir() / std::string(kPasswordFileName), OwnFiles::Kind::Other},
      {data_dir() / db::kDataFolderLockFile, OwnFiles::Kind::Other},
      {data_dir() / "logs" / "app.log", OwnFiles::Kind::Other},
      {data_dir() / "logs" / "app_2026-01-01_10-00-00.log", OwnFiles::Kind::Other},
      {backup_dir() / "orven-backup-20260101-000000.db", OwnFiles::Kind::Backup},
  };
  for (const auto& [file, expected] : cases) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(own.which(st), expected) << file;
  }

  unpack_folders();
  Json preview = admin("db_csv_preview", {{"entity", "kategori"}, {"path", (media / "kunci.csv").string()}});
  EXPECT_EQ(preview, kOwnFileRefused);
  EXPECT_EQ(g_vanished, 12);
}

// `levels` folders "d", one inside the other, below `top`; answers the bottom.
fs::path make_deep_folder(const fs::path& top, int levels) {
  fs::path deep = top;
  for (int level = 0; level < levels; ++level) deep /= "d";
  fs::create_directories(deep);
  return deep;
}

// What a person may leave in the backup folder and in tmp/, where the program
// writes no folder of its own: a tree deeper than the walk goes holding
// second names of the program's own files, a link to its own folder, names
// no text holds, a folder nobody may enter. None of it stops a command, and
// every own file is refused still, under its own name and under the second.
TEST_F(BackupTest, WhatAPersonLeavesInTheBackupAndTmpFoldersStopsNoCommandAndHidesNoOwnFile) {
  const std::int64_t product = [&] {
    Db db = open();
    return test::add_product(db, "P1", "Produk", 0);
  }();
  ASSERT_EQ(admin("db_backup_set_password",
                  {{"actorId", 1}, {"password", "sandi-rahasia-1"}, {"confirm", "sandi-rahasia-1"}}),
            nullptr);
  std::vector<fs::path> second_names;
  std::vector<fs::path> closed;
  for (const fs::path& folder : {backup_dir(), tmp()}) {
    fs::create_directories(folder);
    fs::path deep = make_deep_folder(folder / "arsip", 80);
    fs::create_hard_link(data_dir() / std::string(kPasswordFileName), deep / "sandi.csv");
    second_names.push_back(deep / "sandi.csv");
    fs::create_directory_symlink(folder, folder / "putaran");
    fs::create_directories(folder / "aneh\n\xff");
    write_file(folder / "aneh\n\xff" / "\xfe\x01.txt", "aneh");
    fs::create_directories(folder / "tertutup");
    write_file(folder / "tertutup" / "isi.txt", "isi");
    fs::permissions(folder / "tertutup", fs::perms::none);
    closed.push_back(folder / "tertutup");
  }
  fs::path csv = fx_.dir() / "kategori.csv";
  write_file(csv, "nama_kategori\nMinuman\n");
  fs::path image = fx_.dir() / "foto.png";
  write_file(image, std::string("\x89PNG\r\n\x1a\n", 8) + "gambar");

  test::LogCapture log(fx_.dir() / "logs");
  run_auto_backup(fx_.app());
  const std::vector<std::string> lines = log.messages("pos_desktop_lib::db::backup");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Auto-backup dibuat: orven-auto-")) << lines[0];
  Json plain = admin("db_backup_now", {{"actorId", 1}});
  ASSERT_TRUE(plain.is_object()) << plain;
  Json package = admin("db_backup_pack", {{"actorId", 1}});
  ASSERT_TRUE(package.is_object()) << package;
  std::set<std::string> made{plain["name"].get<std::string>(), package["name"].get<std::string>()};
  for (const std::string& name : names_in(backup_dir())) {
    if (name.starts_with("orven-auto-")) made.insert(name);
  }
  ASSERT_EQ(made.size(), 3u);
  Json listed = admin("db_list_backups");
  ASSERT_TRUE(listed.is_array()) << listed;
  std::set<std::string> listed_names;
  for (const Json& info : listed) listed_names.insert(info["name"].get<std::string>());
  EXPECT_EQ(listed_names, made);

  EXPECT_TRUE(admin("db_csv_preview", {{"entity", "kategori"}, {"path", csv.string()}}).is_object());
  Json photo = admin("db_save_produk_foto", {{"actorId", 1}, {"idProduk", product}, {"sourcePath", image.string()}});
  EXPECT_TRUE(photo.is_string()) << photo;
  for (const Json& backup : {plain, package}) {
    app::Reply restored = call(1, "db_restore_backup", {{"actorId", 1}, {"path", backup["path"]}});
    EXPECT_TRUE(restored.ok) << backup["name"] << ": " << restored.body;
  }

  const std::pair<fs::path, const char*> own_files[] = {
      {data_dir() / "pos.db", kRestoreOfLiveDatabase},
      {data_dir() / std::string(kPasswordFileName), kOwnFileRefused},
      {second_names[0], kOwnFileRefused},
      {second_names[1], kOwnFileRefused},
      {plain["path"].get<std::string>(), kOwnFileRefused},
      {package["path"].get<std::string>(), kOwnFileRefused},
  };
  for (const auto& [file, message] : own_files) {
    EXPECT_EQ(admin("db_csv_preview", {{"entity", "kategori"}, {"path", file.string()}}), message) << file;
    EXPECT_EQ(admin("db_save_produk_foto", {{"actorId", 1}, {"idProduk", product}, {"sourcePath", file.string()}}),
              message)
        << file;
  }

  // The folders nobody may enter, as a person's permissions bind the walk.
  {
    test::PermissionsBind bind;
    const OwnFiles own(fx_.app());
    EXPECT_FALSE(own.walk_failure()) << own.walk_failure().message();
    EXPECT_TRUE(pass_door(Road::CsvPreview, own, AT_FDCWD, csv).file.has_value());
    for (const auto& [file, message] : own_files) {
      DoorAnswer refused = pass_door(Road::CsvPreview, own, AT_FDCWD, file);
      ASSERT_FALSE(refused.file.has_value()) << file;
      EXPECT_EQ(door_message(refused.failure, {}, file), message) << file;
    }
  }
  for (const fs::path& folder : closed) fs::permissions(folder, fs::perms::owner_all);
}

// A folder the program writes its own files into that the walk cannot see
// (a tree deeper than it goes inside one of the program's work folders or the
// web engine's, a folder it may not list) leaves the own files unknown, and
// the door then reads nothing.
TEST_F(BackupTest, AFolderOfTheProgramsThatTheWalkCannotSeeRefusesEveryRead) {
  fs::path csv = fx_.dir() / "luar.csv";
  write_file(csv, "nama_kategori\nMinuman\n");
  Json args{{"entity", "kategori"}, {"path", csv.string()}};
  ASSERT_TRUE(admin("db_csv_preview", args).is_object());
  fs::create_directories(backup_dir());

  struct Case {
    fs::path folder;  // made 70 folders deep, or closed
    bool closed;
    int failure;
  };
  const Case cases[] = {
      {tmp() / "orven-unpack-x" / "media", false, ENAMETOOLONG},
      {get_web_data_dir(fx_.app()), false, ENAMETOOLONG},
      {backup_dir(), true, EACCES},
      {tmp(), true, EACCES},
      {tmp() / "orven-sumber-x", true, EACCES},
      {data_dir() / "logs", true, EACCES},
  };
  for (const Case& c : cases) {
    fs::create_directories(c.folder);
    if (c.closed) {
      fs::permissions(c.folder, fs::perms::none);
      test::PermissionsBind bind;
      const OwnFiles own(fx_.app());
      EXPECT_EQ(own.walk_failure().value(), c.failure) << c.folder;
      DoorAnswer refused = pass_door(Road::CsvPreview, own, AT_FDCWD, csv);
      EXPECT_FALSE(refused.file.has_value()) << c.folder;
      EXPECT_EQ(refused.failure.error, c.failure) << c.folder;
      fs::permissions(c.folder, fs::perms::owner_all);
    } else {
      make_deep_folder(c.folder, 70);
      EXPECT_EQ(OwnFiles(fx_.app()).walk_failure().value(), c.failure) << c.folder;
      EXPECT_EQ(admin("db_csv_preview", args), "Gagal membaca file: File name too long") << c.folder;
    }
    fs::remove_all(c.folder);
    EXPECT_TRUE(admin("db_csv_preview", args).is_object()) << c.folder;
  }
}

}  // namespace
}  // namespace orven::db
