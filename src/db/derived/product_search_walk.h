#pragma once
// Walks the word index of the search lists: the products that hold every
// gram of a query, in the lists' order (name in binary order, then id)
// within one part of the list (in stock or not). The index keeps each
// product under its number in that order, so the walk reads the index's own
// intersection of the grams' lists from a number on, a few at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/store/database.h"

namespace orven::db {

struct ListedProduct {
  std::string nama;
  std::int64_t id_produk = 0;
};

class ProductGramWalk {
 public:
  // `match` is the word index's query (product_search_match); nothing walks
  // no product.
  ProductGramWalk(Db& db, std::optional<std::string> match, std::int64_t habis);

  // The next product every gram's list holds, or nothing at the end of the
  // part. A name that is not text (only a write past the schema leaves one)
  // cannot be compared with the names the search orders: the walk then ends
  // and says so in failed().
  std::optional<ListedProduct> next();
  bool finished() const { return finished_; }
  bool failed() const { return failed_; }

 private:
  Db& db_;
  std::optional<std::string> match_;
  std::int64_t habis_;
  std::vector<ListedProduct> read_;
  std::size_t next_ = 0;
  // The number after which the next read starts, and how many it reads.
  std::int64_t after_;
  std::int64_t read_size_;
  bool at_end_ = false;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace orven::db
