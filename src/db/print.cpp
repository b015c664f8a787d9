/*
 * Turns print requests into bytes and hands them either to a named printer queue or to a Bluetooth
 * serial port. The queue commands meet in print_via_file, which locks the temporary file's name,
 * writes the file and sends the job; only receipts pass through the ESC/POS encoder first. The
 * Bluetooth command adds its own start and cut bytes, tries the port it was given and then falls
 * back to the bound ones. Discovery and port lookup join paired devices to bound ports by
 * comparing MACs in the one form clean_mac produces. The shared state here is the lock map in
 * file_lock.
 */
#include "db/print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

#include "db/codec/unicode_text.h"
#include "db/store/connection.h"
#include "platform/bluetooth.h"
#include "platform/printers.h"
#include "platform/private_files.h"
#include "platform/serial_port.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

constexpr std::string_view kInit = "\x1B\x40"sv;
// The sv suffix takes the length from the literal, so the zero bytes here and in the other
// commands stay part of the text. A plain const char* conversion would stop at the first zero and
// send a truncated command.
constexpr std::string_view kPreamble = "\x1B\x40\x1B\x4D\x00\x1B\x74\x12"sv;
constexpr std::string_view kLeft = "\x1B\x61\x00"sv;
constexpr std::string_view kCentre = "\x1B\x61\x01"sv;
constexpr std::string_view kNormal = "\x1B\x21\x00"sv;
constexpr std::string_view kBold = "\x1B\x21\x08"sv;
constexpr std::string_view kFeedFour = "\x1B\x64\x04"sv;
constexpr std::string_view kCut = "\x1D\x56\x41\x00"sv;

// The fixed names of the temporary print files.
constexpr std::string_view kStrukFile = "orven_struk.bin";
// These names are also the keys of file_lock, so two commands given the same name would wait for
// each other.
constexpr std::string_view kInvoiceFile = "orven_invoice.txt";
constexpr std::string_view kLabelFile = "orven_label.bin";
constexpr std::string_view kBluetoothFile = "struk_bt.txt";

constexpr std::string_view kNoBluetoothPrinter =
    "Printer Bluetooth tidak ditemukan.\nPastikan printer menyala dan sudah di-pair di Windows.";
constexpr std::string_view kBluetoothSilent =
    "Printer Bluetooth tidak merespon.\nPastikan printer menyala dan tidak sleep.";
// Answers a MAC that clean_mac rejects; kPortNotReady answers a well-formed one whose port is
// still not listed after the last attempt.
constexpr std::string_view kNoPortForDevice = "COM port tidak ditemukan untuk device ini.";
constexpr std::string_view kPortNotReady =
    "COM port untuk device ini belum tersedia. Coba nyalakan ulang printer lalu scan lagi.";

bool all_of_char(std::string_view text, char c) {
  return std::all_of(text.begin(), text.end(), [c](char x) { return x == c; });
}

// One lock per temporary file name: two prints of one kind never share the
// file, whichever screens start them.
std::mutex& file_lock(std::string_view name) {
  static std::mutex guard;
  // A std::map never moves its nodes, so the reference returned stays valid after guard is
  // released and while other names are added. std::less<> lets find take the string_view without
  // building a string.
  static std::map<std::string, std::mutex, std::less<>> locks;
  std::lock_guard lock(guard);
  auto it = locks.find(name);
  if (it == locks.end()) it = locks.try_emplace(std::string(name)).first;
  return it->second;
}

// Writes the print file in the data folder's private "tmp": an unnamed file
// put in place when complete, so that nothing under its name (a link, a
// pipe) is ever opened.
Status write_temp_file(const AppHandle& app, std::string_view name, std::string_view bytes) {
  auto failed = [](const std::string& why) { return fail("Gagal tulis file: " + why); };
  auto dir = get_tmp_dir(app);
  if (!dir) return failed(dir.error());
  platform::PartialFile out(*dir / std::string(name));
  // ec keeps the first error, and each later step runs only while it is clear, so an incomplete
  // file is never committed under the name.
  std::error_code ec = out.error();
  if (!ec) ec = out.write_all(bytes);
  if (!ec) ec = out.commit(platform::PartialFile::Mode::Replace);
  if (ec) return failed(ec.message());
  return ok();
}

// Writes the file, then sends the same bytes as one raw job.
Result<Json> print_via_file(const AppHandle& app, std::string_view file, const std::string& printer,
                            std::string_view bytes) {
  // Held until the job has been handed over, not just for the write, so a second print of the same
  // kind cannot replace the file in between.
  std::lock_guard lock(file_lock(file));
  ORVEN_CHECK(write_temp_file(app, file, bytes));
  platform::RawPrintReply reply = platform::printers().print_raw(printer, bytes);
  if (!reply.accepted) {
    return fail(fmt::format("Gagal cetak ke '{}'.\nOutput: {}\nError: {}", printer, reply.status, reply.error));
  }
  return Json(fmt::format("Berhasil cetak {} byte ke '{}'", reply.written, printer));
}

// ---- Bluetooth ----

// The MAC as 12 upper-case hexadecimal digits, "-" and ":" left out; empty
// when it is not one.
std::string clean_mac(std::string_view mac) {
  std::string out;
  // Separators are skipped wherever they stand and only the digit count decides:
  // "01:23-45:67:89:ab" becomes "0123456789AB", while eleven digits or a stray letter such as "g"
  // give the empty text.
  for (char c : mac) {
    if (c == '-' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out.size() == 12 ? out : std::string();
}

// Needs the 12 digits clean_mac returns: "0123456789AB" becomes "01:23:45:67:89:AB". A shorter
// text would make substr throw, so callers must rule out the empty result first.
std::string colon_address(const std::string& mac12) {
  std::string out;
  for (std::size_t i = 0; i < 12; i += 2) {
    if (i) out += ':';
    out += mac12.substr(i, 2);
  }
  return out;
}

std::optional<std::string> port_of(const std::vector<platform::RfcommBinding>& bindings, const std::string& mac12) {
  // A binding whose own address is malformed also cleans to the empty text, so without this check
  // an invalid MAC would match it and get a port that belongs to something else.
  if (mac12.empty()) return std::nullopt;
  for (const auto& b : bindings) {
    if (clean_mac(b.address) == mac12) return b.path;
  }
  return std::nullopt;
}

// "COM" and digits: a name from a Windows settings row, which is no port here.
bool is_windows_port_name(std::string_view name) {
  // The size test comes first so that a bare "COM" is refused; without it all_of over no
  // characters would answer true.
  return name.size() > 3 && to_upper(name.substr(0, 3)) == "COM" &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A device path with no "." or ".." step.
bool is_device_path(std::string_view name) {
  if (!name.starts_with("/dev/")) return false;
  // Compares whole path steps, so "/dev/../etc/x" is refused while a name that merely contains
  // dots, such as "/dev/a..b", passes.
  for (const fs::path& part : fs::path(name)) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

// Tries the bound ports in the order they are listed and stops at the first that takes the bytes.
// No port at all and ports that all failed get different messages, since the user has to do
// different things.
Result<Json> print_bluetooth_auto(std::string_view bytes) {
  std::vector<platform::RfcommBinding> ports = platform::bluetooth().bindings();
  if (ports.empty()) return fail(std::string(kNoBluetoothPrinter));
  for (const auto& port : ports) {
    if (platform::serial_ports().write(port.path, bytes)) return Json("OK via " + port.path);
  }
  return fail(std::string(kBluetoothSilent));
}

// ---- commands ----

Result<Json> print_struk(const Args& args, const CommandContext& ctx) {
  std::string printer = args.text("printerName");
  std::string text = args.text("strukText");
  std::optional<std::string> lebar = args.opt_text("lebarKertas");
  return print_via_file(ctx.app, kStrukFile, printer, encode_escpos_receipt(text, receipt_width(lebar)));
}

Result<Json> print_invoice(const Args& args, const CommandContext& ctx) {
  std::string printer = args.text("printerName");
  std::string text = args.text("invoiceText");
  // The text goes out unchanged, with no ESC/POS commands, wrapping or cut added.
  return print_via_file(ctx.app, kInvoiceFile, printer, text);
}

Result<Json> print_raw_bytes(const Args& args, const CommandContext& ctx) {
  std::string printer = args.text("printerName");
  std::vector<std::uint8_t> data = args["data"].bytes();
  if (data.empty()) return fail("Data cetak kosong");
  // A job of exactly kMaxRawPrintBytes still passes. Both size checks run before the lock is taken
  // or the file written.
  if (data.size() > kMaxRawPrintBytes) return fail("Data cetak terlalu besar");
  return print_via_file(ctx.app, kLabelFile, printer,
                        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Result<Json> print_bluetooth(const Args& args, const CommandContext& ctx) {
  std::string printer = args.text("printerName");
  std::string content = args.text("content");
  // The content is sent as it stands between the reset and the cut; the line layout of
  // encode_escpos_receipt is not applied here.
  std::string bytes = std::string(kInit) + content + "\n\n\n\n" + std::string(kCut);
  std::lock_guard lock(file_lock(kBluetoothFile));
  // A failure to write the file ends the command before any port is tried. The lock above lasts
  // until the return, so the port writes are covered too.
  ORVEN_CHECK(write_temp_file(ctx.app, kBluetoothFile, bytes));
  // The named port first (the serial ports open nothing that is not a serial
  // or rfcomm device); whatever its failure, the bound ports are searched.
  if (!is_windows_port_name(printer) && is_device_path(printer)) {
    if (platform::serial_ports().write(printer, bytes)) return Json("OK via " + printer);
  }
  return print_bluetooth_auto(bytes);
}

Result<Json> get_system_printers(const Args& /*args*/, const CommandContext& /*ctx*/) {
  Json names = Json::array();
  for (const std::string& name : platform::printers().list()) names.push_back(name);
  return names;
}

Result<Json> bt_scan_devices(const Args& /*args*/, const CommandContext& /*ctx*/) {
  auto devices = platform::bluetooth().paired_devices();
  if (!devices) return fail("Gagal scan: " + devices.error());
  // Read once before the loop, so the devices are all matched against the same list of bindings.
  std::vector<platform::RfcommBinding> bindings = platform::bluetooth().bindings();
  Json out = Json::array();
  for (const platform::PairedDevice& d : *devices) {
    // The match is case-sensitive and looks only at the start of the alias.
    if (d.alias.starts_with("DESKTOP")) continue;
    std::string mac = clean_mac(d.address);
    // A device with an unreadable address is still listed: mac is empty, port_of finds nothing,
    // and the row carries null for mac and comPort with ready false.
    std::optional<std::string> port = port_of(bindings, mac);
    out.push_back(Json{{"name", d.alias},
                       {"mac", mac.empty() ? Json(nullptr) : Json(mac)},
                       {"comPort", json_or_null(port)},
                       {"ready", port.has_value()}});
  }
  return out;
}

Result<Json> bt_pair_and_add_printer(const Args& args, const CommandContext& /*ctx*/) {
  [[maybe_unused]] std::string device_name = args.text("deviceName");  // shown by the page only
  std::string mac = clean_mac(args.text("mac"));
  if (mac.empty()) return fail(std::string(kNoPortForDevice));
  platform::Bluetooth& bt = platform::bluetooth();
  // The bindings are read afresh for each of the three lookups: at once, after the pause, and
  // after the explicit bind. An already bound printer therefore answers without waiting.
  if (auto port = port_of(bt.bindings(), mac)) return Json(*port);
  // A port can take a few seconds to appear after the first pairing.
  bt.pause(std::chrono::seconds(3));
  if (auto port = port_of(bt.bindings(), mac)) return Json(*port);
  // A successful bind is not taken as proof of a port: the path is answered only once the binding
  // is listed. A failed bind and a missing listing both end in kPortNotReady.
  if (bt.bind(colon_address(mac), 1)) {
    if (auto port = port_of(bt.bindings(), mac)) return Json(*port);
  }
  return fail(std::string(kPortNotReady));
}

Result<Json> open_windows_bluetooth(const Args& /*args*/, const CommandContext& /*ctx*/) {
  ORVEN_CHECK(platform::bluetooth().open_settings());
  return Json(nullptr);
}

// Printing is for every signed-in user; discovery, pairing and raw jobs are
// called from the Admin's settings and label screens only.
constexpr CommandRow kPrintCommands[] = {
    {"print_struk", print_struk, Access::SignedIn},
    {"print_invoice", print_invoice, Access::SignedIn},
    {"print_raw_bytes", print_raw_bytes, Access::Admin},
    {"print_bluetooth", print_bluetooth, Access::SignedIn},
    {"get_system_printers", get_system_printers, Access::Admin},
    {"bt_scan_devices", bt_scan_devices, Access::Admin},
    {"bt_pair_and_add_printer", bt_pair_and_add_printer, Access::Admin},
    {"open_windows_bluetooth", open_windows_bluetooth, Access::Admin},
};

}  // namespace

// An absent value compares unequal to "58mm" and so gets 42, as does any other spelling.
std::size_t receipt_width(const std::optional<std::string>& lebar_kertas) { return lebar_kertas == "58mm" ? 32 : 42; }

std::string encode_escpos_receipt(std::string_view text, std::size_t width) {
  std::string out(kPreamble);
  auto emit_line = [&](std::string_view line) {
    std::string_view t = trim_white_space(line);
    // The order of the tests decides mixed cases. A rule wins even when indented, so "  ----"
    // fills the width; "  TOTAL" is centred rather than bold; "---" is too short for a rule and
    // prints as text.
    if (t.size() > 3 && (all_of_char(t, '=') || all_of_char(t, '-'))) {
      out.append(kLeft).append(kNormal).append(width, t.front()).push_back('\n');
    } else if (line.starts_with("  ") && !t.empty()) {
      // The trimmed text is sent whole, without the cut to width. Left alignment is restored after
      // the line feed because ESC/POS applies an alignment change at the start of a line.
      out.append(kCentre).append(kNormal).append(t).append("\n").append(kLeft);
    } else if (t.starts_with("TOTAL")) {
      // The test uses the trimmed text but the output uses the original line, so a single leading
      // space survives. kNormal follows so that bold does not run into the next line.
      out.append(kLeft).append(kBold).append(first_chars(line, width)).append("\n").append(kNormal);
    } else if (!t.empty()) {
      out.append(kLeft).append(kNormal).append(first_chars(line, width)).push_back('\n');
    } else {
      out.push_back('\n');
    }
  };
  std::size_t start = 0;
  // "A\n\nB" emits "A", an empty line and "B", whereas a final line feed adds no extra empty line
  // because start then equals the text size.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      emit_line(text.substr(start));
      break;
    }
    // A carriage return before the line feed belongs to the line ending.
    std::size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    emit_line(text.substr(start, stop - start));
    start = end + 1;
  }
  // The feed must precede the cut, so that the last printed lines are moved past the cutter.
  out.append(kFeedFour).append(kCut);
  return out;
}

std::span<const CommandRow> print_commands() { return kPrintCommands; }

}  // namespace orven::db
