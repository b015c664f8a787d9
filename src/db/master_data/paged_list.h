#pragma once
// What the list reads and commands of the master-data areas share: the log
// target, the search pattern, one paged, searchable, sortable list over a
// fixed table, and the page's request and answer of such a list.

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "db/codec/unicode_text.h"
#include "db/master_data.h"
#include "db/store/database.h"
#include "db/store/page_offset.h"

namespace orven::db {

inline constexpr std::string_view kMasterLog = "pos_desktop_lib::db::master";

// "%" + search + "%": "%" and "_" typed by the user stay wildcards.
inline std::string like_pattern(std::string_view trimmed) { return fmt::format("%{}%", trimmed); }

// Rows written by other software may lack a position; they sort as position 0.
inline std::int64_t urutan_or_zero(const Query& q, int col) { return q.is_null(col) ? 0 : q.int64(col); }

// A column the page may sort a list by, under the name the page sends.
struct MasterSortColumn {
  std::string_view field;
  std::string_view column;
};

// The fixed pieces of one paged list; only these ever reach the SQL text.
struct MasterPagedTable {
  std::string_view select;  // the columns and FROM
  std::string_view count_all;
  std::string_view count_filtered;  // with ?1 the search pattern
  std::string_view filter;          // the WHERE clause of the page query, ?1 the pattern
  std::span<const MasterSortColumn> sort_columns;
  std::string_view default_column;
};

inline std::int64_t count_master_rows(Db& db, std::string_view sql, const std::string* pattern) {
  auto q = db.query(sql);
  if (pattern) q.bind_all(*pattern);
  return q.single_int64();
}

inline std::string_view master_sort_column(const MasterPagedTable& table, std::string_view field) {
  for (const MasterSortColumn& c : table.sort_columns) {
    if (c.field == field) return c.column;
  }
  return table.default_column;
}

// One page of the table: the trimmed search through its filter, sorted by the
// column the page names (else the default), each row read by read_row.
template <class Row, class ReadRow>
Page<Row> read_master_page(Db& db, const MasterPagedTable& table, const PageRequest& request, ReadRow read_row) {
  Page<Row> page;
  std::string_view search = trim_white_space(request.search);
  std::string pattern = like_pattern(search);
  const std::string* filter = search.empty() ? nullptr : &pattern;

  page.total = count_master_rows(db, table.count_all, nullptr);
  page.filtered = filter ? count_master_rows(db, table.count_filtered, filter) : page.total;

  std::string_view direction = to_lower(request.sort_dir) == "desc" ? "DESC" : "ASC";
  int limit_param = filter ? 2 : 1;
  std::string sql = fmt::format("{}{} ORDER BY {} {} LIMIT ?{} OFFSET ?{}", table.select, filter ? table.filter : "",
                                master_sort_column(table, request.sort_field), direction, limit_param, limit_param + 1);
  auto q = db.query(sql);
  if (filter) q.bind(1, *filter);
  q.bind(limit_param, request.limit);
  q.bind(limit_param + 1, page_offset(request.page, request.limit));
  while (q.step()) page.data.push_back(read_row(q));
  return page;
}

// The page's request of one list page.
inline PageRequest read_page_request(const Args& args) {
  PageRequest request;
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  request.search = args.text("search");
  request.sort_field = args.text("sortField");
  request.sort_dir = args.text("sortDir");
  return request;
}

// The rows as row_json writes each, in order.
template <class Row, class RowJson>
Json rows_json(const std::vector<Row>& rows, RowJson row_json) {
  Json out = Json::array();
  for (const Row& r : rows) out.push_back(row_json(r));
  return out;
}

// One list page as the page reads it: its rows, every record and the matching ones.
template <class Row, class RowJson>
Json page_json(const Page<Row>& page, RowJson row_json) {
  return Json{{"data", rows_json(page.data, row_json)}, {"total", page.total}, {"filtered", page.filtered}};
}

}  // namespace orven::db
