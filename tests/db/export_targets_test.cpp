// Where the commands that write a file the caller names may write: never over
// the program's own files nor onto anything but a regular file, and when they
// write, the whole file under the whole name with nothing left beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "app/actor_ticket.h"
#include "db/store/own_files.h"
#include "test_support/app_fixture.h"
#include "test_support/own_path.h"

namespace orven::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOwnFolder = "Tidak dapat menulis ke folder data aplikasi";
constexpr std::string_view kNotRegular = "Bukan file biasa";

// An expected error is the frame, the path, ": " and one of the two reasons above. The magic is
// compared with the first bytes of a file that was written.
struct Export {
  std::string_view command;
  std::string_view frame;  // the command's failure text before the path
  std::string_view magic;  // the first bytes of what it writes
};

// The CSV files begin with the UTF-8 byte order mark and the diagnostics file with "PK", as a ZIP
// archive does.
constexpr Export kExports[] = {
    {"db_export_laporan_csv", "Gagal menulis ", "\xEF\xBB\xBF"},
    {"db_export_diagnostics", "Gagal membuat ", "PK"},
    {"db_csv_export", "Gagal menulis ", "\xEF\xBB\xBF"},
};

// Fills in the arguments each command needs besides actor and path, so a refusal can come only
// from the path. Actor 1 is the user the fixture adds.
Json export_args(std::string_view command, const fs::path& path) {
  Json args = {{"actorId", 1}, {"path", path.string()}};
  if (command == "db_export_laporan_csv") {
    args["jenis"] = "penjualan";
    args["filter"] = {{"date_start", "2025-01-01"}, {"date_end", "2025-01-31"}};
    args["mode"] = nullptr;
    args["sertakanKerugianStok"] = false;
  }
  if (command == "db_csv_export") args["entity"] = "produk";
  return args;
}

// Every entry below `dir` with its kind and, for a file, its bytes. SQLite's
// shared-memory index changes with every connection and is left out.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    if (name.ends_with("-shm")) continue;
    // The link test comes first because is_regular_file follows links and would take a link to a
    // file for the file. Other kinds are recorded by type number and not opened; reading a pipe
    // without a writer would block the test.
    if (e.is_symlink())
      entries[name] = "link " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      entries[name] = read_file(e.path());
    else
      entries[name] = std::to_string(static_cast<int>(e.status().type()));
  }
  return entries;
}

class ExportTargets : public ::testing::Test {
 protected:
  ExportTargets() {
    fixture_.add_user(1, 1, true);
    app::ActorTickets::load_or_create(test::own_path(data_));
    // These folders hold targets of the refusal cases. The log gets some text so that a changed
    // byte would show in the snapshot.
    for (const char* folder : {"backups", "media", "tmp", "logs"}) fs::create_directories(data_ / folder);
    write_file(data_ / "logs" / "app.log", "log lama\n");
    fs::create_directories(out_);
    // A write kept in the log keeps "pos.db-wal" there while this connection is open.
    held_.exec("UPDATE users SET name = 'Admin' WHERE id = 1");
  }

  Result<Json> run(const Export& e, const fs::path& path) {
    return fixture_.run(e.command, export_args(e.command, path));
  }

  // The order of these members matters: the paths and the open connection are made from fixture_,
  // and held_ is closed before fixture_ goes away.
  AppFixture fixture_;
  fs::path data_ = fixture_.dir() / "data";
  fs::path out_ = fixture_.dir() / "keluar";
  db::Db held_ = fixture_.open();
};

TEST_F(ExportTargets, TheProgramsOwnFilesAndWhatIsNotARegularFileAreRefusedUntouched) {
  // Sets up the indirect ways to a forbidden target: a link to the database, a link to the data
  // folder, a folder whose name ends in .csv, and a pipe.
  fs::create_symlink(data_ / "pos.db", out_ / "tautan.csv");
  fs::create_directory_symlink(data_, out_ / "folder-data");
  fs::create_directory(out_ / "folder.csv");
  ASSERT_EQ(::mkfifo((out_ / "pipa.csv").c_str(), 0600), 0);
  // Without this the pos.db-wal case could pass on a file that does not exist, and would say
  // nothing about a log in use.
  ASSERT_TRUE(fs::exists(data_ / "pos.db-wal"));

  struct Case {
    fs::path target;
    std::string_view reason;
  };
  // Paths that lead into the data folder by ".." or through the linked folder get the folder
  // reason, whether or not the file exists yet. The link tautan.csv lies outside that folder and
  // is refused for being a link, although it points at the database.
  const Case cases[] = {
      {data_ / "pos.db", kOwnFolder},
      {data_ / "pos.db-wal", kOwnFolder},
      {data_ / db::kActorKeyFile, kOwnFolder},
      {data_ / "laporan.csv", kOwnFolder},
      {data_ / "backups" / "laporan.csv", kOwnFolder},
      {data_ / "media" / "laporan.csv", kOwnFolder},
      {data_ / "tmp" / "laporan.csv", kOwnFolder},
      {data_ / "logs" / "app.log", kOwnFolder},
      {out_ / ".." / "data" / "pos.db", kOwnFolder},
      {out_ / "folder-data" / "pos.db", kOwnFolder},
      {out_ / "folder-data" / "baru.csv", kOwnFolder},
      {out_ / "tautan.csv", kNotRegular},
      {out_ / "folder.csv", kNotRegular},
      {out_ / "pipa.csv", kNotRegular},
      {"/dev/null", kNotRegular},
  };
  // Taken after the setup and compared after each command has tried every case, so a leftover
  // temporary file or a changed byte is pinned to the command that caused it.
  auto data_before = snapshot(data_);
  auto out_before = snapshot(out_);
  for (const Export& e : kExports) {
    for (const Case& c : cases) {
      auto r = run(e, c.target);
      ASSERT_FALSE(r) << e.command << " " << c.target;
      // The error has to repeat the path as the caller gave it, with ".." and links unresolved.
      EXPECT_EQ(r.error(), std::string(e.frame) + c.target.string() + ": " + std::string(c.reason))
          << e.command << " " << c.target;
    }
    EXPECT_EQ(snapshot(data_), data_before) << e.command;
    EXPECT_EQ(snapshot(out_), out_before) << e.command;
  }
  // An export that renamed a finished file onto its target would have put a regular file in place
  // of the device.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // The connection opened before the refused exports must still be able to write and read back its
  // own change.
  held_.exec("UPDATE users SET name = 'Admin 2' WHERE id = 1");
  EXPECT_EQ(held_.query("SELECT name FROM users WHERE id = 1").first_text(), "Admin 2");
}

TEST_F(ExportTargets, ANewFileAnExistingFileAndALongNameAreWrittenWholeWithNothingBeside) {
  for (const Export& e : kExports) {
    SCOPED_TRACE(std::string(e.command));
    // Each command starts with an empty folder, so the listing at the end can be compared exactly.
    fs::remove_all(out_);
    fs::create_directories(out_);
    // 246 letters and ".csv" make 250 bytes, 5 short of the usual Linux limit of 255 for one name.
    // A temporary name made by adding a longer suffix to this one would fail.
    std::string long_name = std::string(246, 'l') + ".csv";
    ASSERT_EQ(long_name.size(), 250u);
    write_file(out_ / "lama.csv", std::string(100'000, 'x'));
    for (const char* name : {"baru.csv", "lama.csv", long_name.c_str()}) {
      auto r = run(e, out_ / name);
      ASSERT_TRUE(r) << name << ": " << r.error();
      std::string bytes = read_file(out_ / name);
      EXPECT_TRUE(bytes.starts_with(e.magic)) << name;
      EXPECT_LT(bytes.size(), 100'000u) << name << " is written whole, not over the old bytes";
      // The mode must be exactly 0600, for the replaced lama.csv as well as for new files.
      EXPECT_EQ(fs::status(out_ / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
    std::vector<std::string> names;
    // The directory is listed in no fixed order, so the names are sorted first. An exact match
    // with the three targets shows that no temporary file stayed behind.
    for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"baru.csv", "lama.csv", long_name}));
  }
}

}  // namespace
}  // namespace orven::test
