/*
 * Runs the printing commands with printer and Bluetooth doubles in place of real devices. A print
 * command is followed to its ends: the reply text, the job the printer double recorded, and the
 * file left in the tmp folder of the data directory. Refusals are checked for their message and,
 * for oversized raw data, for leaving neither a job nor a file. The last test goes through the
 * Dispatcher instead of the fixture's run, because roles are checked there from the caller's
 * ticket.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/master_fixture.h"
#include "db/print.h"
#include "db/store/connection.h"
#include "test_support/print_doubles.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class PrintCommands : public ::testing::Test {
 protected:
  Result<Json> run(std::string_view name, Json args) { return fixture_.run(name, std::move(args)); }
  fs::path tmp() const { return get_data_dir(fixture_.app()) / "tmp"; }
  // Uses lstat, so a link at the path reports its own mode and not its target's. The mask drops
  // the file type bits, which lets the result be compared with plain values such as 0600.
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  test::AppFixture fixture_;
  // Declared after fixture_, so it is built after the application fixture and destroyed before it.
  test::InstalledPrintDoubles doubles_;
};

// The text as the cashier's layout makes it for 58 mm paper, and the bytes
// the printer must receive for it.
TEST_F(PrintCommands, AReceiptReachesThePrinterAsItsCommittedBytes) {
  fs::path data = fs::path(ORVEN_TEST_DATA) / "db" / "print" / "data";
  std::string text = test::read_file(data / "struk_58mm.txt");
  std::string expected = test::read_file(data / "struk_58mm.bin");
  auto r = run("print_struk", {{"printerName", "Kasir-58"}, {"strukText", text}, {"lebarKertas", "58mm"}});
  ASSERT_TRUE(r) << r.error();
  // The number in the reply counts the encoded bytes sent to the printer, not the length of the
  // receipt text.
  EXPECT_EQ(*r, "Berhasil cetak " + std::to_string(expected.size()) + " byte ke 'Kasir-58'");
  ASSERT_EQ(doubles_.printers->jobs.size(), 1u);
  EXPECT_EQ(doubles_.printers->jobs[0].destination, "Kasir-58");
  // Compared inside EXPECT_TRUE so that a mismatch does not dump the binary receipt into the test
  // log.
  EXPECT_TRUE(doubles_.printers->jobs[0].bytes == expected);
  EXPECT_TRUE(test::read_file(tmp() / "orven_struk.bin") == expected);
  // Receipts may be read by the owning user only, so both the folder and the file are checked for
  // closed group and other bits.
  EXPECT_EQ(mode_of(tmp()), 0700u);
  EXPECT_EQ(mode_of(tmp() / "orven_struk.bin"), 0600u);

  // The same text without a width prints 42 columns; an empty text only the
  // preamble and the trailer.
  ASSERT_TRUE(run("print_struk", {{"printerName", "Kasir-80"}, {"strukText", "===="}}));
  // The second job of this test, hence index 1. The four equals signs stretch to the default width
  // of 42.
  EXPECT_EQ(doubles_.printers->jobs[1].bytes, "\x1B\x40\x1B\x4D\x00\x1B\x74\x12\x1B\x61\x00\x1B\x21\x00"s +
                                                  std::string(42, '=') + "\n\x1B\x64\x04\x1D\x56\x41\x00"s);
  // The width has no effect on an empty text, so the reply counts just the 8 bytes of preamble and
  // the 7 of trailer.
  auto empty = run("print_struk", {{"printerName", "Kasir-80"}, {"strukText", ""}, {"lebarKertas", "58MM"}});
  EXPECT_EQ(*empty, "Berhasil cetak 15 byte ke 'Kasir-80'");
}

TEST_F(PrintCommands, PrinterNamesArriveAsOneLiteral) {
  // Quotes, a typographic apostrophe, command substitution and separators: a name that passed
  // through a shell or a quoted script would be changed or executed. The recorded destination must
  // equal the given name byte for byte.
  for (const std::string& name : {"Kasir 'Depan'"s, "Kasir \xE2\x80\x99s"s, "$(rm -rf /) `id`"s, "a;b|c"s}) {
    auto r = run("print_invoice", {{"printerName", name}, {"invoiceText", "Nota\n"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "Berhasil cetak 5 byte ke '" + name + "'");
    EXPECT_EQ(doubles_.printers->jobs.back().destination, name);
  }
  // An invoice is written as plain text, without the preamble and trailer of a receipt, which is
  // why the reply above counts 5 bytes for "Nota" and its line feed.
  EXPECT_EQ(test::read_file(tmp() / "orven_invoice.txt"), "Nota\n");
}

TEST_F(PrintCommands, ARefusedJobIsAFailureNeverASuccessOfZeroBytes) {
  // The double now turns the job down. The command must hand on the printer's output and error
  // text with the printer's name, not report success.
  doubles_.printers->refuse = true;
  auto r = run("print_invoice", {{"printerName", "Invoice"}, {"invoiceText", "x"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal cetak ke 'Invoice'.\nOutput: client-error-not-possible\nError: Printer menolak dokumen");
}

TEST_F(PrintCommands, RawBytesAreBoundedAndSentAsGiven) {
  auto none = run("print_raw_bytes", {{"printerName", "Label"}, {"data", Json::array()}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Data cetak kosong");

  // Eight million numbers, built in place and moved into each call: copies
  // and extra destructions of such a list in the test cost several times
  // what the command itself does with it.
  auto raw_bytes_args = [](std::size_t count) {
    Json args = {{"printerName", "Label"}, {"data", Json::array()}};
    Json::array_t& data = args["data"].get_ref<Json::array_t&>();
    data.reserve(count);
    // Values cycle through 0 to 255, so byte 255 of the job can be checked for the largest value
    // below.
    for (std::size_t i = 0; i < count; ++i) data.emplace_back(i % 256);
    return args;
  };
  auto at_limit = run("print_raw_bytes", raw_bytes_args(kMaxRawPrintBytes));
  ASSERT_TRUE(at_limit) << at_limit.error();
  // Writes the limit out as a number, so a change to kMaxRawPrintBytes fails here even though the
  // arguments are built from the constant.
  EXPECT_EQ(*at_limit, "Berhasil cetak 8388608 byte ke 'Label'");
  EXPECT_EQ(doubles_.printers->jobs.at(0).bytes.size(), kMaxRawPrintBytes);
  // The cast is needed where char is signed, since the byte would otherwise compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(doubles_.printers->jobs[0].bytes[255]), 255);

  // Removes the file of the accepted job; otherwise the check below could not tell whether the
  // refused job had written one.
  fs::remove(tmp() / "orven_label.bin");
  auto over = run("print_raw_bytes", raw_bytes_args(kMaxRawPrintBytes + 1));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Data cetak terlalu besar");
  EXPECT_FALSE(fs::exists(tmp() / "orven_label.bin"));
  EXPECT_EQ(doubles_.printers->jobs.size(), 1u);

  // 256 does not fit a byte, so the list is refused while the arguments are decoded. Calling rfind
  // with position 0 tests that the message starts with the given text.
  auto bad = run("print_raw_bytes", {{"printerName", "Label"}, {"data", {1, 256}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("invalid args `data` for command `print_raw_bytes`", 0), 0u) << bad.error();
}

// A link or a pipe planted at the file's name is never opened: the file is
// written beside it and put in its place, and the job goes out.
TEST_F(PrintCommands, ALinkOrAPipePlantedAtAFileNameIsNeverOpened) {
  test::TempDir elsewhere;
  fs::path victim = elsewhere / "penting.txt";
  test::write_file(victim, "jangan diubah");
  // No command has run yet in this test, so the folder has to exist before the link can be planted
  // in it.
  fs::create_directories(tmp());
  fs::create_symlink(victim, tmp() / "orven_struk.bin");
  auto r = run("print_struk", {{"printerName", "Kasir"}, {"strukText", "x"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(test::read_file(victim), "jangan diubah");
  EXPECT_FALSE(fs::is_symlink(tmp() / "orven_struk.bin"));
  EXPECT_EQ(doubles_.printers->jobs.size(), 1u);

  // The path must be free first, because mkfifo fails on an existing name. Opening a pipe for
  // writing normally waits for a reader, so a command that opened it could hang here.
  fs::remove(tmp() / "orven_struk.bin");
  ASSERT_EQ(::mkfifo((tmp() / "orven_struk.bin").c_str(), 0600), 0);
  auto piped = run("print_struk", {{"printerName", "Kasir"}, {"strukText", "x"}});
  ASSERT_TRUE(piped) << piped.error();
  EXPECT_TRUE(fs::is_regular_file(tmp() / "orven_struk.bin"));
  EXPECT_EQ(doubles_.printers->jobs.size(), 2u);
}

TEST_F(PrintCommands, TheSystemPrintersAreListed) {
  doubles_.printers->names = {"Kasir-58", "Invoice A4"};
  EXPECT_EQ(run("get_system_printers", Json::object()).value(), Json({"Kasir-58", "Invoice A4"}));
  doubles_.printers->names.clear();
  // With no printers the answer must be an empty array, not null.
  EXPECT_EQ(run("get_system_printers", Json::object()).value(), Json::array());
}

TEST_F(PrintCommands, AKasirPrintsButNeitherDiscoversNorSendsRawJobs) {
  fixture_.add_user(test::kAdmin, 1, true);
  fixture_.add_user(test::kKasir, 2, true);
  app::ActorTickets tickets(std::vector<std::uint8_t>(32, 7));
  app::Dispatcher dispatcher(app::command_table(), fixture_.context(), &tickets);
  auto call = [&](std::string name, Json args, std::optional<std::int64_t> user) {
    app::Call c{std::move(name), std::move(args), std::nullopt};
    // Without a user the call goes out with no ticket, which stands for a caller who is not signed
    // in.
    if (user) c.actor_ticket = fixture_.ticket(tickets, *user);
    return dispatcher.call(std::move(c));
  };
  doubles_.bluetooth->bound = {{"/dev/rfcomm0", "00:11:22:33:44:55", 0}};
  EXPECT_TRUE(call("print_struk", {{"printerName", "K"}, {"strukText", "a"}}, test::kKasir).ok);
  EXPECT_TRUE(call("print_invoice", {{"printerName", "K"}, {"invoiceText", "a"}}, test::kKasir).ok);
  EXPECT_TRUE(call("print_bluetooth", {{"printerName", "/dev/rfcomm0"}, {"content", "a"}}, test::kKasir).ok);
  const std::pair<const char*, Json> admin_only[] = {
      {"print_raw_bytes", {{"printerName", "K"}, {"data", {1}}}},
      {"get_system_printers", Json::object()},
      {"bt_scan_devices", Json::object()},
      {"bt_pair_and_add_printer", {{"deviceName", "P"}, {"mac", "001122334455"}}},
      {"open_windows_bluetooth", Json::object()},
  };
  // Each command is run with the same arguments for both roles. The admin's success shows the
  // arguments are good, so the cashier's refusal can come only from the role.
  for (const auto& [name, args] : admin_only) {
    EXPECT_EQ(call(name, args, test::kKasir).body, "Aksi ini hanya untuk Admin") << name;
    EXPECT_TRUE(call(name, args, test::kAdmin).ok) << name;
  }
  // The cashier may use this command, but a call without a ticket is still refused.
  EXPECT_FALSE(call("print_struk", {{"printerName", "K"}, {"strukText", "a"}}, std::nullopt).ok);
}

}  // namespace
}  // namespace orven::db
