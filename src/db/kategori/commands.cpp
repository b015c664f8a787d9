// The category commands, in the master areas' one shape, and the pick list.

#include "db/master_data/commands.h"
#include "db/kategori.h"

namespace orven::db {
namespace {

// Connects the category functions to their command names. Create, update, delete and the searched
// list are shared templates instantiated over kKategori, which supplies the input reader, the
// database calls and the JSON form of a row. The pick list has its own handler because its rows
// carry just an id and a name.
Json kategori_row_json(const KategoriRow& r) {
  return Json{{"id_kategori", r.id_kategori},
              {"nama_kategori", r.nama_kategori},
              {"slug", json_or_null(r.slug)},
              {"urutan", r.urutan},
              {"created_at", json_or_null(r.created_at)}};
}

// The position stays optional so that the write functions can tell one left out from one that was
// given.
KategoriInput read_kategori_input(RecordReader& r) {
  KategoriInput input;
  input.nama_kategori = r["nama_kategori"].text();
  input.urutan = r["urutan"].opt_i64();
  return input;
}

// The field count matches the two keys read_kategori_input takes. The table is constexpr because
// it serves as a template argument in the command rows below.
constexpr MasterArea<KategoriInput, KategoriRow> kKategori{.record = "KategoriInput",
                                                           .fields = 2,
                                                           .read_input = read_kategori_input,
                                                           .create = create_kategori,
                                                           .update = update_kategori,
                                                           .remove = delete_kategori,
                                                           .row_json = kategori_row_json,
                                                           .searched = get_kategori_all};

Result<Json> db_get_kategori_list(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kMasterTask, [&](Db& db) -> Result<Json> {
    Json out = Json::array();
    for (const KategoriPick& k : get_kategori_list(db)) {
      out.push_back(Json{{"id_kategori", k.id_kategori}, {"nama_kategori", k.nama_kategori}});
    }
    return out;
  });
}

constexpr CommandRow kKategoriCommands[] = {
    {"db_create_kategori", master_create<kKategori>},
    {"db_update_kategori", master_update<kKategori>},
    {"db_delete_kategori", master_delete<kKategori>},
    reading({"db_get_kategori_list", db_get_kategori_list}),
    reading({"db_get_kategori_all", master_searched_list<kKategori>}),
};

}  // namespace

// The span points at a static array, so it stays valid for the whole run.
std::span<const CommandRow> kategori_commands() { return kKategoriCommands; }

}  // namespace orven::db
