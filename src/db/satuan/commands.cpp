// The unit commands, in the master areas' one shape.

#include "db/master_data/commands.h"
#include "db/satuan.h"

namespace orven::db {
namespace {

// Ties the unit functions to their commands. kSatuan gathers the input reader, the three writes,
// the row writer and the searched list, and the master_ templates take it as their argument to
// form the handlers. A new input field has to be added to the reader, and a new output column to
// the row writer.
Json satuan_row_json(const SatuanRow& r) {
  return Json{{"id_satuan", r.id_satuan},
              {"nama_satuan", r.nama_satuan},
              {"urutan", r.urutan},
              {"created_at", json_or_null(r.created_at)}};
}

SatuanInput read_satuan_input(RecordReader& r) {
  SatuanInput input;
  input.nama_satuan = r["nama_satuan"].text();
  // An absent urutan stays empty, which on update keeps the stored position.
  input.urutan = r["urutan"].opt_i64();
  return input;
}

constexpr MasterArea<SatuanInput, SatuanRow> kSatuan{.record = "SatuanInput",
                                                     .fields = 2,
                                                     .read_input = read_satuan_input,
                                                     .create = create_satuan,
                                                     .update = update_satuan,
                                                     .remove = delete_satuan,
                                                     .row_json = satuan_row_json,
                                                     .searched = get_satuan_all};

// Only the list is marked with reading(); the other three change data.
constexpr CommandRow kSatuanCommands[] = {
    {"db_create_satuan", master_create<kSatuan>},
    {"db_update_satuan", master_update<kSatuan>},
    {"db_delete_satuan", master_delete<kSatuan>},
    reading({"db_get_satuan_all", master_searched_list<kSatuan>}),
};

}  // namespace

std::span<const CommandRow> satuan_commands() { return kSatuanCommands; }

}  // namespace orven::db
