#pragma once
// Printing: the ESC/POS receipt encoder, raw jobs to the printers the print
// system knows by name (receipts, invoices, labels), the Bluetooth printer's
// serial port, and printer discovery for the settings screen.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/command.h"

namespace orven::db {

// Columns of a receipt line: 32 on "58mm" paper, 42 on any other.
std::size_t receipt_width(const std::optional<std::string>& lebar_kertas);

// The receipt text laid out by the page as ESC/POS bytes: rules of "=" or "-"
// span the width, a line starting with two spaces is centred, a line starting
// with "TOTAL" is bold, other lines are cut to the width; then feed and cut.
std::string encode_escpos_receipt(std::string_view text, std::size_t width);

// Largest raw job the label screen may send (8 MiB).
inline constexpr std::size_t kMaxRawPrintBytes = 8'388'608;

// print_struk, print_invoice, print_raw_bytes, print_bluetooth,
// get_system_printers, bt_scan_devices, bt_pair_and_add_printer and
// open_windows_bluetooth.
std::span<const CommandRow> print_commands();

}  // namespace orven::db
