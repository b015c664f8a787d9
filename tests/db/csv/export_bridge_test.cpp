// The CSV export through the real program and its bridge.

#include <gtest/gtest.h>

#include "app/actor_ticket.h"
#include "db/store/database.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

TEST(CsvExportBridge, AnAdminExportsAndACashierIsRefused) {
  TempDir dir;
  // The program and the connection opened below share this directory, and so the same pos.db.
  std::filesystem::path data = dir / "data";
  std::filesystem::path target = dir / "kategori.csv";
  Program program(data, free_port());
  std::string admin;
  std::string kasir;
  {
    db::Db db = db::Db::open(test::own_path(data / "pos.db"));
    db.exec(
        "INSERT INTO users (id, name, email, password, level, is_active) VALUES "
        "(1, 'Admin', 'a@toko.test', 'x', 1, 1), (2, 'Kasir', 'k@toko.test', 'x', 2, 1);"
        "INSERT INTO kategori (nama_kategori, urutan) VALUES ('Snack', 1), (char(9) || '=1+1', 2),"
        " (char(13) || '@x', 3);");
    // Loaded from the program's own data directory, so that the program accepts the tickets issued
    // here.
    app::ActorTickets tickets = app::ActorTickets::load_or_create(test::own_path(data));
    admin = tickets.issue(db, 1);
    kasir = tickets.issue(db, 2);
  }
  // The actor id matches the cashier's ticket, so the refusal comes from level 2 and not from a
  // ticket that belongs to someone else.
  Json args = {{"actorId", 2}, {"entity", "kategori"}, {"path", target.string()}, {"dateStart", nullptr}};
  Answer refused = program.call("db_csv_export", args.dump(), kasir);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "Aksi ini hanya untuk Admin");
  EXPECT_FALSE(std::filesystem::exists(target));

  // Same target and arguments as before; just the actor and the ticket change.
  args["actorId"] = 1;
  Answer a = program.call("db_csv_export", args.dump(), admin);
  ASSERT_EQ(a.status, 200) << a.body;
  // The count covers the three categories and leaves out the header line.
  EXPECT_EQ(a.body, (Json{{"path", target.string()}, {"rows", 3}}));
  // A spreadsheet skips a leading tab or carriage return: the formula guard
  // marks them too.
  EXPECT_EQ(read_file(target), "\xEF\xBB\xBFnama_kategori;urutan\r\nSnack;1\r\n'\t=1+1;2\r\n\"'\r@x\";3\r\n");
}

}  // namespace
}  // namespace orven::test
