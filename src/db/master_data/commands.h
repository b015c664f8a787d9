#pragma once
// The one shape of a master area's commands (categories, units, suppliers,
// members): decode, run the area's write or list on the connection of the
// task, answer. An area fills in a MasterArea with its record and its
// operations and names the commands of its table after the shapes below, so
// how a master write is framed is written here once.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "db/master_data.h"
#include "db/master_data/paged_list.h"
#include "db/store/task.h"

namespace orven::db {

template <class Input, class Row>
struct MasterArea {
  // The page's "data" record: its name, its number of fields and how the
  // area reads them, in order.
  std::string_view record;
  std::size_t fields = 0;
  Input (*read_input)(RecordReader& record) = nullptr;
  Result<std::int64_t> (*create)(Db& db, std::int64_t actor_id, const Input& input) = nullptr;
  Status (*update)(Db& db, std::int64_t actor_id, std::int64_t id, const Input& input) = nullptr;
  Status (*remove)(Db& db, std::int64_t actor_id, std::int64_t id) = nullptr;
  Json (*row_json)(const Row& row) = nullptr;
  // The list of the area's screen: the whole list searched, or one page of it.
  std::vector<Row> (*searched)(Db& db, std::string_view search) = nullptr;
  Page<Row> (*paged)(Db& db, const PageRequest& request) = nullptr;
};

// The commands have always answered an exception's bare text.
inline constexpr TaskOptions kMasterTask = kBareTextTask;

template <const auto& area>
auto read_master_input(const Args& args) {
  RecordReader record = args["data"].record(area.record, area.fields);
  return area.read_input(record);
}

// Answers the new record's id.
template <const auto& area>
Result<Json> master_create(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  auto input = read_master_input<area>(args);
  return run_task(ctx, kMasterTask, [&](Db& db) { return area.create(db, actor_id, input); });
}

template <const auto& area>
Result<Json> master_update(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  auto input = read_master_input<area>(args);
  return run_task(ctx, kMasterTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(area.update(db, actor_id, id, input));
    return Json();
  });
}

template <const auto& area>
Result<Json> master_delete(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  return run_task(ctx, kMasterTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(area.remove(db, actor_id, id));
    return Json();
  });
}

// The rows whose text holds the "search" argument.
template <const auto& area>
Result<Json> master_searched_list(const Args& args, const CommandContext& ctx) {
  std::string search = args.text("search");
  return run_task(ctx, kMasterTask,
                  [&](Db& db) -> Result<Json> { return rows_json(area.searched(db, search), area.row_json); });
}

// One page of the list as read_page_request reads the page's request.
template <const auto& area>
Result<Json> master_paged_list(const Args& args, const CommandContext& ctx) {
  PageRequest request = read_page_request(args);
  return run_task(ctx, kMasterTask,
                  [&](Db& db) -> Result<Json> { return page_json(area.paged(db, request), area.row_json); });
}

}  // namespace orven::db
