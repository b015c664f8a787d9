#pragma once
// The stock tables as the schema scripts will create them, for a build whose
// migrations/ scripts are still empty. Answers false, doing nothing, once the
// scripts create them.

#include "db/database.h"

namespace orven::test {

bool apply_interim_schema(db::Db& db);

}  // namespace orven::test
