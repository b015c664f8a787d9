#include "test_support/schema_template.h"

#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "db/schema.h"
#include "db/store/database.h"
#include "test_support/log_capture.h"
#include "test_support/own_path.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kSchemaTemplateMode = fs::perms::owner_read | fs::perms::owner_write;

// Migrates a new file as the kind says and closes it: the only connection
// closing checkpoints the WAL and removes the -wal and -shm files, so the
// file alone is the whole database.
void build_schema_template(SchemaTemplate kind, const fs::path& file) {
  LogCapturePause quiet;
  {
    db::Db db = db::Db::open(test::own_path(file));
    if (kind == SchemaTemplate::Started) db.query_uncached("PRAGMA journal_mode = WAL").run();
    auto migrated = db::run_migrations(db, std::nullopt);
    if (!migrated) throw std::runtime_error("schema template: " + migrated.error());
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (fs::exists(file.string() + suffix)) throw std::runtime_error("schema template: " + file.string() + suffix);
  }
  fs::permissions(file, kSchemaTemplateMode);
}

// One template in a folder of its own, removed when the process ends. A child
// forked by a test that ends through exit() leaves it to the parent.
class SchemaTemplateFile {
 public:
  explicit SchemaTemplateFile(SchemaTemplate kind) : file_(dir_ / "pos.db"), owner_(::getpid()) {
    build_schema_template(kind, file_);
  }
  ~SchemaTemplateFile() {
    if (::getpid() != owner_) dir_.release();
  }
  SchemaTemplateFile(const SchemaTemplateFile&) = delete;
  SchemaTemplateFile& operator=(const SchemaTemplateFile&) = delete;

  const fs::path& file() const { return file_; }

 private:
  TempDir dir_;
  fs::path file_;
  pid_t owner_;
};

const fs::path& schema_template_file(SchemaTemplate kind) {
  // Made on first use, once, also when tests start fixtures on several threads.
  if (kind == SchemaTemplate::Started) {
    static const SchemaTemplateFile started(SchemaTemplate::Started);
    return started.file();
  }
  static const SchemaTemplateFile migrated(SchemaTemplate::Migrated);
  return migrated.file();
}

}  // namespace

void copy_schema_template(SchemaTemplate kind, const fs::path& target) {
  std::error_code ec;
  fs::copy_file(schema_template_file(kind), target, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(target, kSchemaTemplateMode, ec);
  if (ec) throw std::runtime_error("copying the schema template to " + target.string() + ": " + ec.message());
}

}  // namespace orven::test
