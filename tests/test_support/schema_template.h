#pragma once
// Migrated pos.db files made once per test process and copied for each test.
// The test program prepares a fresh database for almost every case; parsing
// and running every schema script on each empty file cost more processor
// time than the tests themselves, while a copy of a file migrated once costs
// a fraction of a millisecond.

#include <filesystem>

namespace orven::test {

enum class SchemaTemplate {
  // As start-up leaves a new file: WAL journal mode (kept in the file's
  // header), every migration step and the tables kept beside them.
  Started,
  // As run_migrations alone leaves a new file: the rollback journal.
  Migrated,
};

// Copies the template of the kind to `target` (mode 0600), replacing a file
// there. The template is made at the first call of the process; a copy holds
// nothing random, and nothing of one test reaches another. Throws
// std::runtime_error when the template cannot be made or copied.
void copy_schema_template(SchemaTemplate kind, const std::filesystem::path& target);

}  // namespace orven::test
