#pragma once
// The schema scripts of migrations/, embedded when the program is built.

#include <span>
#include <string_view>

namespace orven::db {

struct EmbeddedScript {
  std::string_view file_name;
  std::string_view text;
};

std::span<const EmbeddedScript> migration_scripts();

}  // namespace orven::db
