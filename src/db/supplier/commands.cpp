// The supplier commands, in the master areas' one shape.

#include "db/master_data/commands.h"
#include "db/supplier.h"

namespace orven::db {
namespace {

Json supplier_row_json(const SupplierRow& r) {
  return Json{{"id_supplier", r.id_supplier},
              {"nama", json_or_null(r.nama)},
              {"alamat", json_or_null(r.alamat)},
              {"telepon", json_or_null(r.telepon)},
              {"created_at", json_or_null(r.created_at)}};
}

SupplierInput read_supplier_input(RecordReader& r) {
  SupplierInput input;
  input.nama = r["nama"].text();
  input.alamat = r["alamat"].opt_text();
  input.telepon = r["telepon"].opt_text();
  return input;
}

constexpr MasterArea<SupplierInput, SupplierRow> kSupplier{.record = "SupplierInput",
                                                           .fields = 3,
                                                           .read_input = read_supplier_input,
                                                           .create = create_supplier,
                                                           .update = update_supplier,
                                                           .remove = delete_supplier,
                                                           .row_json = supplier_row_json,
                                                           .paged = get_supplier_paginated};

// The writes check the Admin themselves; the list (with addresses and
// telephone numbers) serves only the Admin's screens, so the bridge keeps it
// for an Admin too.
constexpr CommandRow kSupplierCommands[] = {
    reading({"db_get_supplier_paginated", master_paged_list<kSupplier>, Access::Admin}),
    {"db_create_supplier", master_create<kSupplier>},
    {"db_update_supplier", master_update<kSupplier>},
    {"db_delete_supplier", master_delete<kSupplier>},
};

}  // namespace

std::span<const CommandRow> supplier_commands() { return kSupplierCommands; }

}  // namespace orven::db
