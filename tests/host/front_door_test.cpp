// The front door as every road takes it. The main test is one table: every
// road of the door's registry against every hostile kind of file, and after
// each one an outside open and close of the live pos.db, a write, and
// whether that write is where another process finds it. A process that
// closed any descriptor of pos.db has lost SQLite's locks on it: the outside
// close then takes itself for the last user, checkpoints and deletes the
// -wal and -shm the program still writes into, and the write is lost as a
// kill would lose it. Beside the table: a file another program writes, a
// hot journal, a sparse -wal and the WAL headers SQLite passes over.

#include "db/store/front_door.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "db/backup/backup_fixture.h"
#include "db/backup_crypto.h"
#include "db/backup_format.h"
#include "db/csv.h"
#include "db/snapshot.h"
#include "db/store/connection_gate.h"
#include "db/store/own_files.h"
#include "db/store/posting_turn.h"
#include "host/asset_protocol.h"
#include "test_support/door_seam.h"
#include "test_support/outside_sqlite.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"
#include "test_support/program.h"
#include "test_support/raw_http.h"
#include "test_support/stock_postings.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

using namespace std::chrono_literals;
using test::write_file;

// Each road is given "pintu" with its ending; the photo import is given the
// folder that holds "pintu.jpg", which its product names.
constexpr const char* kDoorStem = "pintu";
constexpr const char* kPhotoName = "pintu.jpg";
constexpr auto kNoLongerThan = 60s;

// The other arguments of each command that takes a caller's path, as the
// Admin (id 1) sends them; product 1 names the photo.
Json other_arguments(std::string_view command) {
  static const std::map<std::string_view, Json> known = {
      {"db_inspect_backup", Json::object()},
      {"db_restore_backup", {{"actorId", 1}}},
      {"db_import_legacy_preview", Json::object()},
      {"db_import_legacy_db", {{"actorId", 1}}},
      {"db_csv_preview", {{"entity", "kategori"}}},
      {"db_csv_import", {{"actorId", 1}, {"entity", "kategori"}, {"mode", "skip"}}},
      {"db_save_logo_toko", Json::object()},
      {"db_save_produk_foto", {{"actorId", 1}, {"idProduk", 1}}},
      {"db_import_foto_produk", {{"actorId", 1}}},
      {"db_backup_pack", {{"actorId", 1}, {"withMedia", true}}},
      {"db_list_backups", Json::object()},
      {"db_backup_now", {{"actorId", 1}}},
  };
  auto found = known.find(command);
  if (found != known.end()) return found->second;
  ADD_FAILURE() << "the table does not know how to call " << command << ": add its arguments here";
  return Json::object();
}

// How a road answers a file it turns away. OwnBackup: a file of the backup
// folder, read by the roads that read backups, an own file to every other.
// OwnBackupLink: a symbolic link to such a file, never followed.
enum class Verdict { OwnDatabase, OwnFile, OwnBackup, OwnBackupLink, NotAFile, TooLarge, AnyAnswer };

// The road's own words for a name that is no regular file and for a file
// past its bound.
struct RoadWords {
  std::string not_a_file;
  std::string too_large;
};

RoadWords road_words(Road road) {
  const std::string backup = "File backup tidak ditemukan";
  const std::string database = "File terlalu besar (maksimal 8192 MB)";
  static const std::map<Road, RoadWords> words = {
      {Road::InspectBackup, {backup, database}},
      {Road::InspectPackage, {backup, "File terlalu besar (maksimal 17408 MB)"}},
      {Road::RestoreBackup, {backup, database}},
      {Road::RestorePackage, {backup, "File terlalu besar (maksimal 17408 MB)"}},
      {Road::LegacyPreview, {"File tidak ditemukan", database}},
      {Road::LegacyImport, {"File tidak ditemukan", database}},
      {Road::CsvPreview, {"File tidak ditemukan", "File terlalu besar (maksimal 20 MB)"}},
      {Road::CsvImport, {"File tidak ditemukan", "File terlalu besar (maksimal 20 MB)"}},
      {Road::ShopLogo, {"Pilih file gambar yang valid", "Ukuran logo maksimal 2 MB (file ini 2.0 MB)"}},
      {Road::ProductPhoto, {"Pilih file gambar yang valid", "Ukuran gambar maksimal 3 MB (file ini 3.0 MB)"}},
  };
  auto found = words.find(road);
  if (found != words.end()) return found->second;
  ADD_FAILURE() << "the table does not know the words of road " << static_cast<int>(road);
  return {};
}

// The answer a road gives for the verdict: a command's answer or message, or
// the asset route's status. The photo import counts a photo it turns away as
// missing.
Json expected_answer(const RoadInfo& road, Verdict verdict) {
  if (verdict == Verdict::OwnBackup) {
    if (road.takes == RoadTakes::OwnBackup) return Json{{"ours", true}};
    if (reads_backups(road)) return nullptr;  // any answer of its own about the file
    verdict = Verdict::OwnFile;
  }
  if (verdict == Verdict::OwnBackupLink) verdict = reads_backups(road) ? Verdict::NotAFile : Verdict::OwnFile;
  // The program's own folders: a photo turned away is left out of the
  // package, a file of the backup folder out of the list, and the second
  // copy steps past whatever lies under its name.
  if (road.takes == RoadTakes::PackedPhoto) return Json{{"ours", false}};
  if (road.road == Road::BackupList) return Json{{"ours", false}};
  if (road.road == Road::SecondCopy) return Json{{"ours", true}};
  if (road.takes == RoadTakes::Served) return verdict == Verdict::NotAFile ? 404 : 403;
  if (road.takes == RoadTakes::PhotoFolder) return Json{{"matched", 0}, {"already_present", 0}, {"missing", 1}};
  switch (verdict) {
    case Verdict::OwnDatabase:
      return kRestoreOfLiveDatabase;
    case Verdict::OwnFile:
      return kOwnFileRefused;
    case Verdict::NotAFile:
      return road_words(road.road).not_a_file;
    case Verdict::TooLarge:
      return road_words(road.road).too_large;
    case Verdict::OwnBackup:
    case Verdict::OwnBackupLink:
    case Verdict::AnyAnswer:
      break;
  }
  return nullptr;
}

// The hostile kinds of file under the name a road is given.
enum class Place {
  Named,          // made under the name itself
  Swapped,        // a file under the name, a named pipe renamed over it after the door's first look
  WalBeside,      // a plain file under the name, the hostile one as its -wal
  JournalBeside,  // the same as its -journal
};

struct Hostile {
  std::string what;
  Place place;
  Verdict verdict;
  // Makes the hostile file at `at`; `data` is the program's data folder.
  std::function<void(const fs::path& at, const fs::path& data, std::uint64_t bound)> make;
};

// The saved backup password, which seals the automatic backup's packages.
constexpr const char* kSavedPassword = "sandi-toko";
// A backup and a safety copy the program made, in its backup folder.
constexpr const char* kOwnBackup = "backups/orven-backup-20260101-000000.db";
constexpr const char* kOwnSafetyCopy = "backups/pre-restore-20260101-000000.db";

std::vector<Hostile> hostile_kinds() {
  auto link_to = [](std::string file) {
    return [file](const fs::path& at, const fs::path& data, std::uint64_t) { fs::create_hard_link(data / file, at); };
  };
  auto plain = [](const fs::path& at, const fs::path&, std::uint64_t) { write_file(at, "isi"); };
  return {
      {"a hard link to pos.db", Place::Named, Verdict::OwnDatabase, link_to("pos.db")},
      {"a hard link to pos.db-wal", Place::Named, Verdict::OwnDatabase, link_to("pos.db-wal")},
      {"a hard link to pos.db-shm", Place::Named, Verdict::OwnDatabase, link_to("pos.db-shm")},
      {"a hard link to the ticket key", Place::Named, Verdict::OwnFile, link_to(db::kActorKeyFile)},
      {"a hard link to the backup password", Place::Named, Verdict::OwnFile, link_to(std::string(kPasswordFileName))},
      {"a hard link to a log", Place::Named, Verdict::OwnFile, link_to("logs/app.log")},
      {"a hard link to a backup", Place::Named, Verdict::OwnBackup, link_to(kOwnBackup)},
      {"a hard link to a safety copy", Place::Named, Verdict::OwnBackup, link_to(kOwnSafetyCopy)},
      {"a symbolic link to pos.db", Place::Named, Verdict::OwnDatabase,
       [](const fs::path& at, const fs::path& data, std::uint64_t) { fs::create_symlink(data / "pos.db", at); }},
      {"a symbolic link to a backup", Place::Named, Verdict::OwnBackupLink,
       [](const fs::path& at, const fs::path& data, std::uint64_t) { fs::create_symlink(data / kOwnBackup, at); }},
      {"a named pipe", Place::Named, Verdict::NotAFile,
       [](const fs::path& at, const fs::path&, std::uint64_t) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a named pipe renamed over the name after the first look", Place::Swapped, Verdict::AnyAnswer, plain},
      {"a sparse file one byte past the bound", Place::Named, Verdict::TooLarge,
       [](const fs::path& at, const fs::path&, std::uint64_t bound) {
         write_file(at, "");
         fs::resize_file(at, bound + 1);
       }},
      {"a -wal beside it that is a hard link to pos.db", Place::WalBeside, Verdict::OwnDatabase, link_to("pos.db")},
      {"a -journal beside it that is a hard link to pos.db", Place::JournalBeside, Verdict::OwnDatabase,
       link_to("pos.db")},
  };
}

// Runs `call`, and lets go whatever waits on a pipe under `name` when it
// takes longer than a road may.
Json answered_in_time(const fs::path& name, const std::function<Json()>& call) {
  auto answer = std::async(std::launch::async, call);
  if (answer.wait_for(kNoLongerThan) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting on " << name;
    int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  return answer.get();
}

// Puts the program's own files that a fresh data folder may lack in place:
// the ticket key, the saved backup password, a log, a backup and a safety
// copy. The backups hold every sale and the password hashes, though not as
// SQLite reads them here, so that no road that reads backups installs one.
void write_own_files(const fs::path& data) {
  if (!fs::exists(data / db::kActorKeyFile)) write_file(data / db::kActorKeyFile, "kunci");
  write_file(data / std::string(kPasswordFileName), kSavedPassword);
  fs::create_directories(data / "logs");
  if (!fs::exists(data / "logs" / "app.log")) write_file(data / "logs" / "app.log", "log");
  fs::create_directories(data / "backups");
  write_file(data / kOwnBackup, "cadangan: semua penjualan dan hash kata sandi");
  write_file(data / kOwnSafetyCopy, "salinan pengaman");
}

// The second copy's folder, and the stamp the backups of the table are made
// at, so that the name the second copy writes is known beforehand.
constexpr const char* kPinnedTime = "2026-03-04 05:06:07";
constexpr const char* kPinnedPart = "orven-backup-20260304-050607.db.part";

// Where a road finds the file the table makes for it: a caller's folder, or
// one of the program's own that the road reads from or writes into.
fs::path road_folder(const RoadInfo& road, const fs::path& caller, const fs::path& data, const fs::path& second) {
  if (road.takes == RoadTakes::PackedPhoto) return data / "media" / "produk";
  if (road.road == Road::BackupList) return data / "backups";
  if (road.road == Road::SecondCopy) return second;
  return caller;
}

// The name the road is given in its folder.
std::string road_name(const RoadInfo& road) {
  if (road.road == Road::SecondCopy) return kPinnedPart;
  return std::string(kDoorStem) + std::string(road.suffix);
}

// What a road of the program's own folders did with the table's file: the
// package holds it as a photo, the list holds it, the second copy was made;
// or the command's message.
Json own_road_answer(const RoadInfo& road, const Json& answer, const fs::path& name) {
  if (road.road == Road::SecondCopy) {
    if (!answer.is_object()) return answer;
    std::string second = answer.value("salinan_kedua", std::string());
    return Json{{"ours", second.starts_with("Tersalin ke ")}};
  }
  if (road.road == Road::BackupList) {
    if (!answer.is_array()) return answer;
    bool listed =
        std::any_of(answer.begin(), answer.end(), [&](const Json& row) { return row["path"] == name.string(); });
    return Json{{"ours", listed}};
  }
  if (!answer.is_object()) return answer;
  // Opened as a restore opens it, sealed with the saved password or not.
  test::TempDir unpacked;
  Result<OpenedPackage> opened =
      open_backup_package(Road::RestorePackage, OwnFiles(AppHandle{unpacked / "data"}),
                          answer["path"].get<std::string>(), true, kSavedPassword, test::own_path(unpacked.path()));
  if (!opened) return opened.error();
  bool packed = std::any_of(opened->package.photos.begin(), opened->package.photos.end(),
                            [&](const PackPhoto& photo) { return photo.name == name.filename().string(); });
  return Json{{"ours", packed}};
}

// The part the second copy writes in `folder` for a backup made `ahead`
// seconds from now.
fs::path part_name_in(const fs::path& folder, int ahead) {
  std::time_t at = std::time(nullptr) + ahead;
  std::tm local{};
  localtime_r(&at, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return folder / (std::string("orven-backup-") + stamp + ".db.part");
}

// The newest package of the automatic backup in `backups`, as a record with
// its path; the log's message when none was made.
Json newest_auto_package(const fs::path& backups) {
  std::string newest;
  for (const auto& entry : fs::directory_iterator(backups)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("orven-auto-") && name > newest) newest = name;
  }
  if (newest.empty()) return "no automatic package";
  return Json{{"path", (backups / newest).string()}};
}

// A product (id 1) that names the photo the photo import looks for.
void add_named_product(Db& db) {
  std::int64_t id = test::add_product(db, "P1", "Produk", 0);
  ASSERT_EQ(id, 1);
  db.query("UPDATE data_produk SET foto = ?1 WHERE id_produk = 1").bind_all(kPhotoName).run();
}

// Makes the hostile kind for the road under `folder`; answers the name the
// road is given.
fs::path make_hostile(const Hostile& hostile, const RoadInfo& road, const fs::path& folder, const fs::path& data) {
  fs::create_directories(folder);
  fs::path name = folder / road_name(road);
  switch (hostile.place) {
    case Place::Named:
      hostile.make(name, data, road.bound);
      break;
    case Place::Swapped:
      hostile.make(name, data, road.bound);
      break;
    case Place::WalBeside:
    case Place::JournalBeside:
      write_file(name, "isi");
      hostile.make(fs::path(name.string() + (hostile.place == Place::WalBeside ? "-wal" : "-journal")), data,
                   road.bound);
      break;
  }
  return name;
}

bool hostile_applies(const Hostile& hostile, const RoadInfo& road) {
  // Only a database is read with the files beside it.
  if (hostile.place == Place::WalBeside || hostile.place == Place::JournalBeside)
    return road.takes == RoadTakes::Database;
  return true;
}

class FrontDoorTable : public BackupTest {
 protected:
  FrontDoorTable() : held_(open()) {
    // The automatic backup's packages are sealed with the fewest rounds the
    // key derivation takes: the table is about the door, and each sealing
    // and opening at the default rounds took most of its time.
    set_metadata(kKdfIterationsKey, "1000");
    add_named_product(held_);
    write_own_files(data_dir());
    fs::create_directories(caller());
    fs::create_directories(second());
    EXPECT_EQ(admin("db_backup_set_secondary", {{"actorId", 1}, {"dir", second().string()}}), nullptr);
  }
  fs::path caller() const { return fx_.dir() / "pilihan"; }
  fs::path second() const { return fx_.dir() / "kedua"; }
  fs::path folder(const RoadInfo& road) const { return road_folder(road, caller(), data_dir(), second()); }

  // The road taken with the name made under caller(): the command's answer,
  // or the asset route's status.
  Json take(const RoadInfo& road, const fs::path& name) {
    return answered_in_time(name, [&]() -> Json {
      if (road.road == Road::AutoPackagePhotos) {
        clear_metadata(kLastBackupAtKey);
        run_auto_backup(fx_.app());
        return own_road_answer(road, newest_auto_package(backup_dir()), name);
      }
      if (road.takes == RoadTakes::PackedPhoto || road.takes == RoadTakes::OwnBackup) {
        test::PinnedClock pinned(kPinnedTime);
        return own_road_answer(road, admin(std::string(road.command), other_arguments(road.command)), name);
      }
      if (road.takes == RoadTakes::Served) {
        host::AssetScope scope{{caller()}, {data_dir(), data_dir() / "logs"}, fx_.app()};
        return host::serve_local_file(scope, test::percent_encode(name.string()), std::nullopt).status;
      }
      Json args = other_arguments(road.command);
      args[std::string(road.argument)] = (road.takes == RoadTakes::PhotoFolder ? caller() : name).string();
      return admin(std::string(road.command), args);
    });
  }

  // Clears the caller's folder and what a road that went through left: the
  // photo, the table's files in the program's folders, the backups made.
  void clear() {
    for (const fs::path& dir : {caller(), second()}) {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    std::error_code ignored;
    fs::remove(get_media_dir(fx_.app()) / "produk" / kPhotoName, ignored);
    for (const auto& entry : fs::directory_iterator(backup_dir())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(kDoorStem) || name.starts_with("orven-auto-") || name.starts_with("orven-backup-2026030")) {
        fs::remove(entry.path());
      }
    }
  }

  // One outside open and close of pos.db, a write on a connection the
  // program kept from before and one through a command, and whether both
  // are where another process finds them. Without its locks, the kept
  // connection goes on writing into the -wal the outside close deleted.
  void expect_locks_held(const std::string& what) {
    fs::path live = data_dir() / "pos.db";
    ASSERT_TRUE(test::outside_query(live, "SELECT COUNT(*) FROM sqlite_master")) << what;
    EXPECT_TRUE(fs::exists(data_dir() / "pos.db-wal")) << what;
    EXPECT_TRUE(fs::exists(data_dir() / "pos.db-shm")) << what;
    std::string kept = "Tetap " + std::to_string(++writes_);
    held_.query("INSERT INTO kategori (nama_kategori, urutan) VALUES (?1, 1)").bind_all(kept).run();
    std::string commanded = "Sesudah " + std::to_string(writes_);
    Json created =
        admin("db_create_kategori", {{"actorId", 1}, {"data", {{"nama_kategori", commanded}, {"urutan", 1}}}});
    ASSERT_TRUE(created.is_number_integer()) << what << ": " << created;
    for (const std::string& name : {kept, commanded}) {
      EXPECT_EQ(test::outside_query(live, "SELECT COUNT(*) FROM kategori WHERE nama_kategori = '" + name + "'"), "1")
          << what << ": " << name;
    }
  }

  Db held_;  // keeps the -wal and -shm in place, as the program's kept connections do
  int writes_ = 0;
};

TEST(FrontDoorRegistry, EveryRoadHasOneRowAndEveryCommandRoadIsACommand) {
  std::set<int> seen;
  for (const RoadInfo& road : roads()) {
    EXPECT_TRUE(seen.insert(static_cast<int>(road.road)).second) << road.command;
    EXPECT_EQ(road_info(road.road).command, road.command);
    EXPECT_GT(road.bound, 0u) << road.command;
    // The asset route is no command, nor is the timer of the automatic backup.
    if (road.takes == RoadTakes::Served || road.road == Road::AutoPackagePhotos) continue;
    bool known = false;
    for (const auto& row : app::command_table()) known = known || row.name == road.command;
    EXPECT_TRUE(known) << road.command;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(Road::SecondCopy) + 1);
}

// The check the table stands on: a plain descriptor of pos.db, closed, is
// caught by it.
TEST_F(FrontDoorTable, TheCheckSeesTheLocksDroppedByAPlainClose) {
  fs::path live = data_dir() / "pos.db";
  ::close(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(test::outside_query(live, "SELECT COUNT(*) FROM sqlite_master"));
  EXPECT_FALSE(fs::exists(data_dir() / "pos.db-wal"));
  held_.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('Hilang', 1)");
  EXPECT_EQ(test::outside_query(live, "SELECT COUNT(*) FROM kategori WHERE nama_kategori = 'Hilang'"), "0");
}

TEST_F(FrontDoorTable, EveryRoadTurnsAwayEveryHostileFileAndTheDatabaseKeepsItsLocks) {
  for (const RoadInfo& road : roads()) {
    for (const Hostile& hostile : hostile_kinds()) {
      if (!hostile_applies(hostile, road)) continue;
      std::string what = std::string(road.command) + " (" + std::string(road.suffix) + "): " + hostile.what;
      SCOPED_TRACE(what);
      fs::path name = make_hostile(hostile, road, folder(road), data_dir());
      std::optional<test::RenameAfterTheLook> pipe_after;
      if (hostile.place == Place::Swapped) {
        fs::path pipe = name.string() + ".pipa";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        pipe_after.emplace(pipe, name);
      }
      Json answer = take(road, name);
      if (pipe_after) {
        EXPECT_TRUE(pipe_after->happened()) << "the pipe was not put in place";
        if (road.takes == RoadTakes::PackedPhoto || road.takes == RoadTakes::OwnBackup) {
          // Answered, whatever it made of the file.
        } else if (road.takes == RoadTakes::Database) {
          // A database is copied only while its names stay put: the name is
          // looked at again, and the pipe there now is turned away.
          EXPECT_EQ(answer, expected_answer(road, Verdict::NotAFile));
        } else {
          // The file the door looked at was read, not the pipe.
          EXPECT_NE(answer, expected_answer(road, Verdict::NotAFile));
        }
      } else if (Json expected = expected_answer(road, hostile.verdict); !expected.is_null()) {
        EXPECT_EQ(answer, expected);
      }
      pipe_after.reset();
      clear();
      expect_locks_held(what);
    }
  }
}

// The same table through the running program: every hostile file on a road,
// then an outside open and close of pos.db, a write, kill -9, and the write
// is there. The pipe is raced over the name by another thread.
TEST(FrontDoorBridge, EveryRoadLeavesTheLocksInPlaceAndAnAcknowledgedWriteSurvivesAKill) {
  for (const RoadInfo& road : roads()) {
    // The automatic backup runs at start and from its timer: the table in
    // the program's own process takes its road.
    if (road.road == Road::AutoPackagePhotos) continue;
    SCOPED_TRACE(std::string(road.command) + " (" + std::string(road.suffix) + ")");
    test::TempDir dir;
    fs::path data = dir / "data";
    test::Program program(data, test::free_port());
    std::string admin = add_bridge_users(data).admin;
    {
      Db db = Db::open(test::own_path(data / "pos.db"));
      add_named_product(db);
      // Packages sealed with the fewest rounds, as in the table above.
      ASSERT_TRUE(write_sync_metadata(db, kKdfIterationsKey, "1000").ok());
    }
    write_own_files(data);
    fs::path second = dir / "kedua";
    ASSERT_EQ(
        program.call("db_backup_set_secondary", Json{{"actorId", 1}, {"dir", second.string()}}.dump(), admin).status,
        200);
    // The asset route serves what lies in media; the commands take any folder.
    fs::path folder =
        road.takes == RoadTakes::Served ? data / "media" : road_folder(road, dir / "pilihan", data, second);
    fs::create_directories(folder);
    auto take = [&](const fs::path& name) {
      return answered_in_time(name, [&]() -> Json {
        if (road.takes == RoadTakes::PackedPhoto || road.takes == RoadTakes::OwnBackup) {
          return own_road_answer(
              road, program.call(std::string(road.command), other_arguments(road.command).dump(), admin).body, name);
        }
        if (road.takes == RoadTakes::Served) {
          auto c = program.client();
          auto res =
              c.Get(("/asset/" + test::percent_encode(name.string())).c_str(), {{"X-Orven-Token", program.secret()}});
          return res ? res->status : 0;
        }
        Json args = other_arguments(road.command);
        args[std::string(road.argument)] = (road.takes == RoadTakes::PhotoFolder ? folder : name).string();
        return program.call(std::string(road.command), args.dump(), admin).body;
      });
    };
    auto clear = [&] {
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(kDoorStem) || road.road == Road::SecondCopy) {
          fs::remove(entry.path());
        }
      }
      std::error_code ignored;
      fs::remove(data / "media" / "produk" / kPhotoName, ignored);
    };
    for (const Hostile& hostile : hostile_kinds()) {
      if (!hostile_applies(hostile, road) || hostile.place == Place::Swapped) continue;
      SCOPED_TRACE(hostile.what);
      // A command first, so that the program keeps a connection and with it
      // the -wal and -shm.
      ASSERT_EQ(program.call("db_get_kategori_list", "{}", admin).status, 200);
      fs::path name = make_hostile(hostile, road, folder, data);
      if (road.road == Road::SecondCopy) {
        // The name the second copy writes follows the second the backup is
        // made in: the hostile file lies under the names of the seconds to come.
        fs::remove(name);
        for (int ahead = 0; ahead < 4; ++ahead) hostile.make(part_name_in(folder, ahead), data, road.bound);
      }
      Json answer = take(name);
      if (Json expected = expected_answer(road, hostile.verdict); !expected.is_null()) {
        EXPECT_EQ(answer, expected);
      }
      clear();
    }
    // A pipe and a file renamed over the name, turn about, while the road is taken.
    fs::path name = road.road == Road::SecondCopy ? part_name_in(folder, 1)
                                                  : folder / (std::string(kDoorStem) + std::string(road.suffix));
    std::atomic<bool> racing{true};
    std::thread racer([&] {
      fs::path file = name.string() + ".isi";
      fs::path pipe = name.string() + ".pipa";
      while (racing) {
        write_file(file, "isi");
        ::rename(file.c_str(), name.c_str());
        ::mkfifo(pipe.c_str(), 0600);
        ::rename(pipe.c_str(), name.c_str());
      }
    });
    for (int i = 0; i < 20; ++i) take(name);
    racing = false;
    racer.join();
    clear();

    expect_a_write_survives_a_kill(program, data, admin);
  }
}

// What the command held when the door read its file, seen from other
// threads: a share of the database gate makes the gate unavailable to them,
// the posting turn makes them wait.
struct HeldAtRead {
  bool gate = false;
  bool turn = false;
};
std::vector<HeldAtRead> g_held_at_read;
std::vector<std::future<void>> g_turn_waits;

void note_what_is_held(const fs::path&) {
  HeldAtRead held;
  held.gate = !std::async(std::launch::async, [] { return take_database_gate(0ms).has_value(); }).get();
  // Another thread asks for the turn: it takes it at once when no one holds
  // it, or queues behind the holder; whichever happens first answers,
  // however slowly that thread is started.
  auto turn = std::async(std::launch::async, [] { PostingTurn taken = wait_posting_turn(); });
  while (turn.wait_for(1ms) != std::future_status::ready && postings_waiting() == 0) {
  }
  held.turn = turn.wait_for(0ms) != std::future_status::ready;
  g_turn_waits.push_back(std::move(turn));
  g_held_at_read.push_back(held);
}

// No road reads its file while it holds a share of the database gate or
// the posting turn: a slow file never holds up a restore, and no sale waits
// for one.
TEST_F(BackupTest, EveryRoadReadsItsFileBeforeTheDatabaseGateAndThePostingTurn) {
  {
    Db db = open();
    add_named_product(db);
  }
  write_own_files(data_dir());
  fs::path folder = fx_.dir() / "pilihan";
  fs::create_directories(folder);
  set_door_seam(note_what_is_held);
  for (const RoadInfo& road : roads()) {
    // The roads of the program's own folders find their files there, not
    // under a caller's name; a package's photos are looked at while its
    // pages are copied and read once the connection is given back.
    if (road.takes == RoadTakes::Served || road.takes == RoadTakes::PackedPhoto || road.takes == RoadTakes::OwnBackup)
      continue;
    SCOPED_TRACE(std::string(road.command) + " (" + std::string(road.suffix) + ")");
    fs::path name = folder / (std::string(kDoorStem) + std::string(road.suffix));
    write_file(name, "isi");
    g_held_at_read.clear();
    Json args = other_arguments(road.command);
    args[std::string(road.argument)] = (road.takes == RoadTakes::PhotoFolder ? folder : name).string();
    admin(std::string(road.command), args);
    g_turn_waits.clear();
    ASSERT_FALSE(g_held_at_read.empty()) << "the file was not read through the door";
    for (const HeldAtRead& held : g_held_at_read) {
      EXPECT_FALSE(held.gate);
      EXPECT_FALSE(held.turn);
    }
    fs::remove(name);
    std::error_code ignored;
    fs::remove(get_media_dir(fx_.app()) / "produk" / kPhotoName, ignored);
  }
  set_door_seam(nullptr);
}

// ---- The private copy of a database -------------------------------------------

// A copy of the shop at `live` written to `file`, with `rows` categories of
// long names, all of order 0, and the category "Jumlah" whose order is their
// sum.
void make_shop_file(const fs::path& live, const fs::path& file, int rows) {
  {
    Db db = Db::open(test::own_path(live));
    ASSERT_TRUE(copy_database_to_scratch_file(db, test::own_path(file)));
  }
  Db db = Db::open(test::own_path(file));
  db.exec(
      "DELETE FROM setting; DELETE FROM kategori WHERE nama_kategori GLOB 'K[0-9]*' OR nama_kategori = 'Jumlah';"
      "UPDATE kategori SET urutan = 0;");
  db.query(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO kategori (nama_kategori, slug, urutan) SELECT printf('K%05d', i), hex(zeroblob(200)), 0 FROM n")
      .bind_all(rows)
      .run();
  db.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('Jumlah', 0)");
}

// How far the order of "Jumlah" is from the sum of the others: 0 in every
// state the writer committed.
std::int64_t sum_gap(Db& db) {
  return db
      .query(
          "SELECT (SELECT urutan FROM kategori WHERE nama_kategori = 'Jumlah') - "
          "(SELECT SUM(urutan) FROM kategori WHERE nama_kategori != 'Jumlah')")
      .single_int64();
}

std::int64_t sum_gap(const fs::path& file) {
  Db db = Db::open(test::own_path(file));
  return sum_gap(db);
}

// What the other program commits, one transaction after another: one
// category picked at random one order up, and "Jumlah" with it.
constexpr const char* kOneMore =
    "UPDATE kategori SET urutan = urutan + 1 WHERE id_kategori = (SELECT id_kategori FROM kategori "
    "WHERE nama_kategori != 'Jumlah' ORDER BY random() LIMIT 1);"
    "UPDATE kategori SET urutan = urutan + 1 WHERE nama_kategori = 'Jumlah'";
constexpr const char* kCheckpointOften = "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 20;";
constexpr const char* kUnfinishedChange = "UPDATE kategori SET nama_kategori = 'BELUM ' || nama_kategori";

constexpr DoorTexts kCopyTexts = {"hilang", "bukan file", "terlalu besar", "gagal: {}"};

class FrontDoorCopy : public BackupTest {
 protected:
  FrontDoorCopy() { fs::create_directories(tmp()); }
  fs::path picked() const { return fx_.dir() / "dipilih.db"; }
  Result<ForeignCopy> copy_picked() {
    return copy_outside_database(Road::InspectBackup, OwnFiles(fx_.app()), picked(), test::own_path(tmp()), kCopyTexts);
  }
  void shop_file(const fs::path& file, int rows) { make_shop_file(data_dir() / "pos.db", file, rows); }
};

// Another program writes the file throughout, checkpointing often so that
// its -wal starts over. A copy that read the file before a checkpoint and the
// -wal after it holds "Jumlah" past the sum of the others; each copy is
// whole or refused, in WAL and in rollback mode alike.
TEST_F(FrontDoorCopy, AFileAnotherProgramWritesIsCopiedWholeOrRefused) {
  const std::pair<const char*, const char*> modes[] = {
      {"wal", kCheckpointOften},
      {"rollback", "PRAGMA journal_mode = DELETE;"},
  };
  for (const auto& [mode, setup] : modes) {
    SCOPED_TRACE(mode);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(picked().string() + suffix);
    shop_file(picked(), 2000);
    int writer = test::start_outside_writer(picked(), setup, kOneMore, 6.0, 0);
    ASSERT_GT(writer, 0);
    int whole = 0;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
      Result<ForeignCopy> copy = copy_picked();
      if (!copy) {
        EXPECT_EQ(copy.error(), kFileBeingWritten);
        ++refused;
        continue;
      }
      ++whole;
      // As the inspection reads it, the -wal with it.
      Result<Db> opened = open_foreign_read_only(copy->path(), "{}");
      ASSERT_TRUE(opened.ok()) << opened.error();
      EXPECT_EQ(opened->query("PRAGMA integrity_check").first_text(), "ok");
      EXPECT_EQ(sum_gap(*opened), 0);
    }
    test::stop_outside_writer(writer);
    EXPECT_EQ(whole + refused, 40);
    // Once the writer is done, the file is copied at once.
    ASSERT_TRUE(copy_picked().ok());
  }
}

// The same through the restore a user asks for: what is installed is one
// state the other program committed, or nothing is.
TEST_F(FrontDoorCopy, ARestoreOfAFileAnotherProgramWritesInstallsOneCommittedStateOrNothing) {
  shop_file(picked(), 2000);
  int writer = test::start_outside_writer(picked(), kCheckpointOften, kOneMore, 6.0, 0);
  ASSERT_GT(writer, 0);
  for (int i = 0; i < 8; ++i) {
    Json answer = admin("db_restore_backup", {{"actorId", 1}, {"path", picked().string()}});
    if (answer.is_string() && answer.get<std::string>() == kFileBeingWritten) continue;
    ASSERT_TRUE(answer.is_string() && answer.get<std::string>().find("pre-restore") != std::string::npos) << answer;
    Db db = open();
    EXPECT_EQ(sum_gap(db), 0);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori LIKE 'K%'").single_int64(), 2000);
  }
  test::stop_outside_writer(writer);
}

// A file in rollback mode whose writer died in the middle of a transaction:
// changed pages are in the file, the old ones in its hot -journal. Restored,
// the shop holds what was committed, never the unfinished change.
TEST_F(FrontDoorCopy, AHotJournalIsRolledBackInTheCopyAndTheUnfinishedChangeNeverInstalled) {
  shop_file(picked(), 2000);
  ASSERT_TRUE(test::outside_unfinished_transaction(picked(), "PRAGMA journal_mode = DELETE;", kUnfinishedChange));
  ASSERT_TRUE(fs::exists(picked().string() + "-journal"));
  // The file alone holds pages of the change that never committed.
  fs::path alone = fx_.dir() / "sendiri.db";
  fs::copy_file(picked(), alone);
  {
    Db db = Db::open_read_only(test::own_path(alone));
    ASSERT_GT(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori LIKE 'BELUM %'").single_int64(), 0);
  }

  Result<ForeignCopy> copy = copy_picked();
  ASSERT_TRUE(copy.ok()) << copy.error();
  {
    Db db = Db::open_read_only(test::own_path(copy->path()));
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori LIKE 'BELUM %'").single_int64(), 0);
  }
  Json restored = admin("db_restore_backup", {{"actorId", 1}, {"path", picked().string()}});
  ASSERT_TRUE(restored.is_string() && restored.get<std::string>().find("pre-restore") != std::string::npos) << restored;
  Db db = open();
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori LIKE 'BELUM %'").single_int64(), 0);
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori LIKE 'K%'").single_int64(), 2000);
  // The picked file and its journal are as they were.
  EXPECT_TRUE(fs::exists(picked().string() + "-journal"));
}

// How much of the disk a file takes.
std::uint64_t disk_bytes(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

// A -wal of zeros beside the picked file is no WAL: SQLite passes over it,
// and so does the copy. A real -wal with a hole after its frames is copied
// without the hole taking any disk.
TEST_F(FrontDoorCopy, AWalOfZerosIsLeftOutAndAHoleIsNeverWrittenOut) {
  shop_file(picked(), 10);
  write_file(picked().string() + "-wal", "");
  fs::resize_file(picked().string() + "-wal", std::uint64_t{2} << 30);
  auto started = std::chrono::steady_clock::now();
  Result<ForeignCopy> zeros = copy_picked();
  ASSERT_TRUE(zeros.ok()) << zeros.error();
  EXPECT_FALSE(fs::exists(zeros->path().string() + "-wal"));
  EXPECT_EQ(sum_gap(zeros->path()), 0);
  // Nothing of the 2 GiB was read or written: well within the time reading it would take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(admin("db_inspect_backup", {{"path", picked().string()}})["counts"][0], Json::array({"users", 2}));

  // A real -wal, with one more category in it, and a hole of 1 GiB after its frames.
  fs::remove(picked().string() + "-wal");
  {
    Db writer = Db::open(test::own_path(picked()));
    writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
    writer.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('Dari wal', 0)");
    fs::path kept = fx_.dir() / "wal-tersimpan";
    fs::copy_file(picked().string() + "-wal", kept);
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    writer.exec("DELETE FROM kategori WHERE nama_kategori = 'Dari wal'");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;");
    Db closed = std::move(writer);
    fs::copy_file(kept, picked().string() + "-wal");
  }
  fs::resize_file(picked().string() + "-wal", fs::file_size(picked().string() + "-wal") + (std::uint64_t{1} << 30));
  Result<ForeignCopy> holey = copy_picked();
  ASSERT_TRUE(holey.ok()) << holey.error();
  fs::path copied_wal = holey->path().string() + "-wal";
  ASSERT_TRUE(fs::exists(copied_wal));
  EXPECT_EQ(fs::file_size(copied_wal), fs::file_size(picked().string() + "-wal"));
  EXPECT_LT(disk_bytes(copied_wal), std::uint64_t{64} << 20);
  Db db = Db::open_read_only(test::own_path(holey->path()));
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori = 'Dari wal'").single_int64(), 1);
}

// The WAL header's words as SQLite reads them.
std::uint32_t header_word(const std::string& bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

void put_word(std::string& bytes, std::size_t at, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(word >> (24 - 8 * i));
}

// Writes the header's checksum again as SQLite computes it, its words in the
// byte order the magic names.
void seal_header(std::string& bytes) {
  bool big_endian = (header_word(bytes, 0) & 1) != 0;
  auto word = [&](std::size_t at) {
    std::uint32_t w = header_word(bytes, at);
    return big_endian ? w : __builtin_bswap32(w);
  };
  std::uint32_t s1 = 0, s2 = 0;
  for (std::size_t at = 0; at < 24; at += 8) {
    s1 += word(at) + s2;
    s2 += word(at + 4) + s1;
  }
  put_word(bytes, 24, s1);
  put_word(bytes, 28, s2);
}

// Which -wal beside the picked file is copied with it: only one SQLite would
// read, a WAL header of that file.
TEST_F(FrontDoorCopy, OnlyAWalHeaderOfThatFileIsCopiedWithIt) {
  shop_file(picked(), 10);
  std::string wal;
  {
    Db writer = Db::open(test::own_path(picked()));
    writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
    writer.exec("INSERT INTO kategori (nama_kategori, urutan) VALUES ('Dari wal', 0)");
    wal = test::read_file(picked().string() + "-wal");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    writer.exec("DELETE FROM kategori WHERE nama_kategori = 'Dari wal'");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;");
  }
  ASSERT_GT(wal.size(), 32u);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    bool kept;
  };
  const Case cases[] = {
      {"as SQLite wrote it", [](std::string&) {}, true},
      {"its checksum in the other byte order",
       [](std::string& w) {
         put_word(w, 0, header_word(w, 0) ^ 1);
         seal_header(w);
       },
       true},
      {"another magic", [](std::string& w) { w[0] = 0; }, false},
      {"another version",
       [](std::string& w) {
         put_word(w, 4, 3007001);
         seal_header(w);
       },
       false},
      {"a page size SQLite never uses",
       [](std::string& w) {
         put_word(w, 8, 1000);
         seal_header(w);
       },
       false},
      {"the page size of another file",
       [](std::string& w) {
         put_word(w, 8, 8192);
         seal_header(w);
       },
       false},
      {"a broken checksum", [](std::string& w) { w[27] = static_cast<char>(w[27] ^ 1); }, false},
      {"a salt changed after it was sealed", [](std::string& w) { w[17] = static_cast<char>(w[17] ^ 1); }, false},
      {"shorter than a header", [](std::string& w) { w.resize(31); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = wal;
    c.change(changed);
    write_file(picked().string() + "-wal", changed);
    Result<ForeignCopy> copy = copy_picked();
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(fs::exists(copy->path().string() + "-wal"), c.kept);
  }
}

// A file past the bound is refused on its descriptor, and one that grows past
// it while it is read is refused then, never cut.
TEST_F(FrontDoorCopy, TheBoundHoldsOnTheDescriptorAndWhileReading) {
  fs::path csv = fx_.dir() / "tumbuh.csv";
  write_file(csv, std::string(1000, 'a'));
  Result<OutsideFile> opened = open_outside_file(Road::CsvPreview, OwnFiles(fx_.app()), csv, kCopyTexts);
  ASSERT_TRUE(opened.ok()) << opened.error();
  // It grows past the bound after the door looked at it.
  fs::resize_file(csv, kCsvReadMaxBytes + 1);
  Result<std::string> read = opened->read_all(kCopyTexts, csv);
  EXPECT_EQ(read.error(), "terlalu besar");

  write_file(csv, std::string(1000, 'a'));
  Result<std::string> whole = read_outside_file(Road::CsvPreview, OwnFiles(fx_.app()), csv, kCopyTexts);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->size(), 1000u);
}

// The private copy through the running program: an inspection of a backup
// with a sparse 2 GiB -wal of zeros beside it answers without writing it
// out; a restore of a file with a hot journal installs only what was
// committed; a restore of a file another program writes installs one state
// it committed, or is refused.
TEST(FrontDoorBridge, ThePrivateCopyIsBoundedWholeAndStillThroughTheProgram) {
  test::TempDir dir;
  fs::path data = dir / "data";
  test::Program program(data, test::free_port());
  add_bridge_users(data);
  fs::path live = data / "pos.db";
  auto admin_ticket = [&] {
    Db db = Db::open(test::own_path(live));
    return app::ActorTickets::load_or_create(test::own_path(data)).issue(db, 1);
  };
  auto left_in_tmp = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(data / "tmp", ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    return names;
  };

  fs::path sparse = dir / "cadangan.db";
  make_shop_file(live, sparse, 10);
  write_file(sparse.string() + "-wal", "");
  fs::resize_file(sparse.string() + "-wal", std::uint64_t{2} << 30);
  auto started = std::chrono::steady_clock::now();
  test::Answer inspected = program.call("db_inspect_backup", Json{{"path", sparse.string()}}.dump(), admin_ticket());
  ASSERT_EQ(inspected.status, 200) << inspected.body;
  EXPECT_EQ(inspected.body["counts"][0], Json::array({"users", 2}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});

  fs::path hot = dir / "terputus.db";
  make_shop_file(live, hot, 2000);
  ASSERT_TRUE(test::outside_unfinished_transaction(hot, "PRAGMA journal_mode = DELETE;", kUnfinishedChange));
  ASSERT_TRUE(fs::exists(hot.string() + "-journal"));
  test::Answer restored =
      program.call("db_restore_backup", Json{{"actorId", 1}, {"path", hot.string()}}.dump(), admin_ticket());
  ASSERT_EQ(restored.status, 200) << restored.body;
  {
    Db db = Db::open(test::own_path(live));
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori LIKE 'BELUM %'").single_int64(), 0);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM kategori WHERE nama_kategori LIKE 'K%'").single_int64(), 2000);
  }

  fs::path written = dir / "ditulis.db";
  make_shop_file(live, written, 2000);
  int writer = test::start_outside_writer(written, kCheckpointOften, kOneMore, 5.0, 0);
  ASSERT_GT(writer, 0);
  for (int i = 0; i < 4; ++i) {
    test::Answer answer =
        program.call("db_restore_backup", Json{{"actorId", 1}, {"path", written.string()}}.dump(), admin_ticket());
    if (answer.status == 400) {
      EXPECT_EQ(answer.body, kFileBeingWritten);
      continue;
    }
    ASSERT_EQ(answer.status, 200) << answer.body;
    Db db = Db::open(test::own_path(live));
    EXPECT_EQ(sum_gap(db), 0);
  }
  test::stop_outside_writer(writer);
  EXPECT_EQ(left_in_tmp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orven::db
