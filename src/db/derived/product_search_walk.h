#pragma once
// Walks the search lists of several grams at once: the products whose lists
// hold every one of the grams, in the lists' order (name in binary order, then
// id) within one part of the list (in stock or not). Each step seeks every
// list to the furthest place any of them has reached, so a long run of
// products that one list lacks costs one seek, not one look per product.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace orven::db {

struct ListedProduct {
  std::string nama;
  std::int64_t id_produk = 0;
};

class ProductGramWalk {
 public:
  // `grams` must not be empty; the rarest first makes the walk shortest.
  ProductGramWalk(Db& db, std::vector<std::string> grams, std::int64_t habis);

  // The next product every gram's list holds, or nothing at the end of the
  // part. A name that is not text (only a write past the schema leaves one)
  // cannot be ordered by a seek: the walk then ends and says so in failed().
  std::optional<ListedProduct> next();
  bool finished() const { return finished_; }
  bool failed() const { return failed_; }

 private:
  // The first entry of the list of gram `list` at or after the target, or
  // nothing.
  std::optional<ListedProduct> seek(std::size_t list);

  // Entries of one list read ahead of the target, in order; `at_end` when
  // they are the list's last.
  struct ReadAhead {
    std::vector<ListedProduct> entries;
    std::size_t next = 0;
    bool at_end = false;
  };

  Db& db_;
  std::vector<std::string> grams_;
  std::int64_t habis_;
  std::vector<ReadAhead> read_;
  ListedProduct target_;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace orven::db
