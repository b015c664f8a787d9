#pragma once
// Arguments that each of the command table's readers (the rows marked
// reading, Effect::Reads) takes over a shop: for tests that ask every
// screen's reader of a shop at once.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"

namespace orven::test {

// What the readers are asked about: the acting user, a period of whole days
// within one year ("YYYY-MM-DD"), a product, a sale and where an export goes.
struct ReadingShop {
  std::int64_t actor_id = 1;
  std::string user_name;
  std::string date_start;
  std::string date_end;
  std::int64_t product = 1;
  std::string sale;
  std::filesystem::path export_path;
};

// The arguments a reader may take, each with a value that covers the shop;
// one set per grouping or mode a report offers.
std::vector<Json> reading_argument_sets(const ReadingShop& shop);

}  // namespace orven::test
