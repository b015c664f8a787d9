/*
 * Sets up a data folder with a ready database and runs commands of the command table against it.
 * The default constructor copies a schema template and passes it through start-up, the other one
 * copies a prepared folder; run and run_body differ in how the arguments are made and meet in
 * run_args.
 */
#include "test_support/app_fixture.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/command_table.h"
#include "base/json_text.h"
#include "db/schema.h"
#include "db/store/task.h"
#include "platform/private_files.h"
#include "test_support/prepared_data_folder.h"
#include "test_support/schema_template.h"

namespace orven::test {

AppFixture::AppFixture() : app_{dir_.path() / "data"} {
  // The folder has to exist before the template is copied into it, and the copy has to be in place
  // before init_database works on the data folder.
  if (auto ec = platform::create_private_dirs(db::get_data_dir(app_))) throw std::system_error(ec);
  copy_schema_template(SchemaTemplate::Started, db::get_db_path(app_));
  auto prepared = db::init_database(app_);
  if (!prepared) throw std::runtime_error(prepared.error());
}

AppFixture::AppFixture(const PreparedDataFolder& prepared) : app_{dir_.path() / "data"} {
  prepared.copy_to(db::get_data_dir(app_));
}

void AppFixture::add_user(std::int64_t id, std::int64_t level, bool active) const {
  db::Db db = open();
  db.query("INSERT INTO users (id, name, email, password, level, is_active) VALUES (?1, ?2, ?3, 'x', ?4, ?5)")
      .bind_all(id, "User " + std::to_string(id), "u" + std::to_string(id) + "@toko.test", level,
                std::int64_t{active ? 1 : 0})
      .run();
}

std::string AppFixture::ticket(const app::ActorTickets& tickets, std::int64_t user_id) const {
  db::Db db = open();
  // A count of 0 is false here, so an id without an account gets its ticket from the fixed text
  // instead of from the database.
  if (!db.query("SELECT COUNT(*) FROM users WHERE id = ?1").bind_all(user_id).single_int64()) {
    return tickets.issue_actor_ticket(user_id, "tanpa-akun");
  }
  return tickets.issue(db, user_id);
}

Result<Json> AppFixture::run(std::string_view name, Json args) const {
  return run_args(Args(std::string(name), std::move(args)));
}

Result<Json> AppFixture::run_body(std::string_view name, std::string_view body) const {
  app::ParsedBody parsed = app::parse_json_body(body);
  return run_args(Args(std::string(name), std::move(parsed.value), std::move(parsed.repeated)));
}

Result<Json> AppFixture::run_args(const Args& args) const {
  for (const CommandRow& row : app::command_table()) {
    if (row.name != args.command()) continue;
    try {
      // As the page reads it: an answer written as text is read back.
      Result<Json> answer = db::run_command(row, args, context());
      if (!answer) return answer;
      return answer_value(std::move(answer).value());
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  // Outside the try, so a misspelt name stops the test instead of passing for a command that
  // answered an error.
  throw std::logic_error("no such command in the table");
}

}  // namespace orven::test
