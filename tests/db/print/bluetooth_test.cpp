/*
 * Checks receipt printing to Bluetooth serial ports, and the commands that scan for printers and
 * pair them. Where the bytes or the line settings matter, a test installs the real serial writer
 * and points it at a pseudo-terminal; elsewhere test doubles record the ports tried and supply the
 * bound ports and paired devices. A print tries the named port if it is one, then the bound ports
 * in order, and answers with the port that worked or a general error. The doubles keep their state
 * within a test, so steps that follow one another clear or reset it first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "db/store/connection.h"
#include "test_support/app_fixture.h"
#include "test_support/print_doubles.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::RfcommBinding;

// A pseudo-terminal pair: the program writes to the port (the secondary
// side), the test reads what a printer would receive from the primary side.
class Pty {
 public:
  // The port must be granted and unlocked before its secondary side can be opened. If a step fails
  // port_ stays empty, which the tests assert against before going on. ptsname may reuse its
  // buffer, so the name is copied at once.
  Pty() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) port_ = ::ptsname(fd_);
  }
  ~Pty() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  const std::string& port() const { return port_; }
  // What has arrived so far, waiting briefly for the first bytes.
  std::string received() {
    std::string out;
    char buf[4096];
    // Waits up to a second for the first bytes, then treats 50 ms of silence as the end. A call
    // that finds nothing therefore takes the whole second.
    for (int wait = 1000;; wait = 50) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, wait) <= 0) break;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      // On Linux, reading the primary side fails once the port has been closed and its bytes are
      // used up, which ends the loop as well.
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // On Linux the primary side answers with the settings of the secondary side, so a test can see
  // what the program set on the port after the print has returned.
  termios line() const {
    termios tio{};
    ::tcgetattr(fd_, &tio);
    return tio;
  }

 private:
  int fd_ = -1;
  std::string port_;
};

class BluetoothPrinting : public ::testing::Test {
 protected:
  Result<Json> run(std::string_view name, const Json& args) { return fixture_.run(name, args); }
  test::AppFixture fixture_;
  // Declared after fixture_, so the doubles are built once the app exists and are destroyed before
  // it.
  test::InstalledPrintDoubles doubles_;
};

// Initialise, text, four line feeds, cut: 2 + 3 + 4 + 4 = 13 bytes. The first literal ends before
// ABC because those letters are hex digits and would be read as part of \x40. The s on the last
// one keeps its closing zero byte, which a plain literal would lose.
const std::string kAbcBytes = "\x1B\x40"s + "ABC" + "\n\n\n\n" + "\x1D\x56\x41\x00"s;

TEST_F(BluetoothPrinting, TheContentArrivesWrappedOnARaw9600Line) {
  Pty pty;
  ASSERT_FALSE(pty.port().empty());
  // The terminal's path is no serial port name, so it has to be listed here as an extra port or
  // the writer would refuse it.
  platform::set_serial_ports(
      std::make_shared<platform::TermiosSerialPorts>(std::chrono::seconds(20), std::vector<fs::path>{pty.port()}));
  auto r = run("print_bluetooth", {{"printerName", pty.port()}, {"content", "ABC"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "OK via " + pty.port());
  std::string got = pty.received();
  EXPECT_EQ(got.size(), 13u);
  EXPECT_TRUE(got == kAbcBytes);
  // The same wrapped bytes are also left in a file under the data folder's tmp.
  EXPECT_TRUE(test::read_file(get_data_dir(fixture_.app()) / "tmp" / "struk_bt.txt") == kAbcBytes);

  termios tio = pty.line();
  EXPECT_EQ(::cfgetospeed(&tio), B9600);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // All three flags clear means no parity, one stop bit and no hardware flow control.
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);  // line feeds are not turned into CR LF

  // An empty content still initialises, feeds and cuts.
  ASSERT_TRUE(run("print_bluetooth", {{"printerName", pty.port()}, {"content", ""}}));
  EXPECT_TRUE(pty.received() == "\x1B\x40\n\n\n\n\x1D\x56\x41\x00"s);
}

TEST_F(BluetoothPrinting, FailingOrForeignNamesFallBackToTheBoundPortsInOrder) {
  auto& ports = *doubles_.ports;
  // The order of this list is the order in which the ports are searched.
  doubles_.bluetooth->bound = {{"/dev/rfcomm0", "00:11:22:33:44:55", 0}, {"/dev/rfcomm3", "66:77:88:99:AA:BB", 3}};
  struct Case {
    const char* what;
    std::string printer;
    std::map<std::string, std::string> failing;
    std::vector<std::string> tried;
    std::string reply;  // "OK via ..." or the error
  };
  // A named port that fails is not left out of the search that follows: /dev/rfcomm0 is tried by
  // name, again as the first bound port, and then /dev/rfcomm3 answers. Names that are no port
  // here cost no attempt, so their search starts directly at the first bound port.
  const Case cases[] = {
      {"the named port works", "/dev/rfcomm3", {}, {"/dev/rfcomm3"}, "OK via /dev/rfcomm3"},
      {"a dead port, then a live one",
       "/dev/rfcomm0",
       {{"/dev/rfcomm0", "No such device"}},
       {"/dev/rfcomm0", "/dev/rfcomm0", "/dev/rfcomm3"},
       "OK via /dev/rfcomm3"},
      {"a Windows port name is no port here", "COM5", {}, {"/dev/rfcomm0"}, "OK via /dev/rfcomm0"},
      {"lower-case com too", "com5", {}, {"/dev/rfcomm0"}, "OK via /dev/rfcomm0"},
      {"a device name", "Printer Kasir", {}, {"/dev/rfcomm0"}, "OK via /dev/rfcomm0"},
      {"a path leaving /dev", "/dev/../etc/passwd", {}, {"/dev/rfcomm0"}, "OK via /dev/rfcomm0"},
      {"all failing",
       "COM3",
       {{"/dev/rfcomm0", "x"}, {"/dev/rfcomm3", "y"}},
       {"/dev/rfcomm0", "/dev/rfcomm3"},
       "Printer Bluetooth tidak merespon.\nPastikan printer menyala dan tidak sleep."},
  };
  for (const Case& c : cases) {
    // The record of attempts would otherwise still hold the previous case's ports when tried() is
    // compared.
    ports.writes.clear();
    ports.failing = c.failing;
    auto r = run("print_bluetooth", {{"printerName", c.printer}, {"content", "ABC"}});
    EXPECT_EQ(r ? r->get<std::string>() : r.error(), c.reply) << c.what;
    EXPECT_EQ(ports.tried(), c.tried) << c.what;
    // Each recorded attempt must carry the whole wrapped job, so a fallback port starts the
    // receipt from its beginning.
    for (const auto& w : ports.writes) EXPECT_TRUE(w.second == kAbcBytes) << c.what;
  }

  // With nothing bound the answer is "not found" instead of "not responding", and no write may be
  // attempted.
  doubles_.bluetooth->bound.clear();
  ports.writes.clear();
  auto none = run("print_bluetooth", {{"printerName", "COM5"}, {"content", "ABC"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Printer Bluetooth tidak ditemukan.\nPastikan printer menyala dan sudah di-pair di Windows.");
  EXPECT_TRUE(ports.writes.empty());
}

TEST_F(BluetoothPrinting, APortNobodyReadsFailsWithinItsTimeOut) {
  Pty pty;
  ASSERT_FALSE(pty.port().empty());
  platform::TermiosSerialPorts ports(std::chrono::milliseconds(200), {pty.port()});
  // One MiB is far more than a terminal buffers, and this test does not read the primary side, so
  // the write has to stall until the 200 ms are over.
  std::string big(1 << 20, 'x');
  Status written = ports.write(pty.port(), big);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Waktu habis saat menulis ke port serial");

  // Through the command, the writer's own time-out text is replaced by the general message for
  // printers that do not respond.
  platform::set_serial_ports(std::make_shared<platform::TermiosSerialPorts>(std::chrono::milliseconds(200),
                                                                            std::vector<fs::path>{pty.port()}));
  doubles_.bluetooth->bound = {{pty.port(), "00:11:22:33:44:55", 0}};
  auto r = run("print_bluetooth", {{"printerName", pty.port()}, {"content", big}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Printer Bluetooth tidak merespon.\nPastikan printer menyala dan tidak sleep.");

  Status not_a_port = ports.write("/dev/null", "x");
  EXPECT_FALSE(not_a_port);
}

// A terminal takes bytes like a printer port, but writing to it would print
// into the owner's shell and set it raw.
TEST_F(BluetoothPrinting, ATerminalOrAnyOtherDeviceIsNoPrinterPort) {
  Pty pty;
  ASSERT_FALSE(pty.port().empty());
  // Taken before any attempt, to compare with the line after all of them.
  const termios before = pty.line();
  test::TempDir dir;
  // Both links have names that look like serial ports but lead to a terminal and to /dev/null, so
  // a fitting last part of the path must not be enough.
  const fs::path link = dir / "rfcomm0";
  fs::create_symlink(pty.port(), link);
  const fs::path dev_link = dir / "ttyS0";
  fs::create_symlink("/dev/null", dev_link);

  // Unlike in the tests above, no extra port is listed, so the pseudo-terminal gets no exception.
  platform::TermiosSerialPorts ports(std::chrono::milliseconds(200));
  for (const fs::path& port :
       {fs::path(pty.port()), fs::path("/dev/ptmx"), link, dev_link, fs::path("/dev/null"), fs::path("/dev/zero")}) {
    Status written = ports.write(port, "x");
    ASSERT_FALSE(written) << port;
    EXPECT_EQ(written.error(), "Bukan port serial") << port;
  }
  EXPECT_FALSE(ports.write("/dev/ttyUSB99999", "x"));  // a serial name that is no device

  // Named in a print, the terminal goes as an unknown port: the bound ports are searched.
  platform::set_serial_ports(std::make_shared<platform::TermiosSerialPorts>(std::chrono::milliseconds(200)));
  for (const std::string& name : {pty.port(), std::string("/dev/ptmx")}) {
    auto r = run("print_bluetooth", {{"printerName", name}, {"content", "ABC"}});
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "Printer Bluetooth tidak ditemukan.\nPastikan printer menyala dan sudah di-pair di Windows.");
  }
  // Even a bound entry that names the terminal is refused by the writer. As something was bound,
  // the answer is now "not responding".
  doubles_.bluetooth->bound = {{pty.port(), "00:11:22:33:44:55", 0}};
  auto bound = run("print_bluetooth", {{"printerName", "COM3"}, {"content", "ABC"}});
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error(), "Printer Bluetooth tidak merespon.\nPastikan printer menyala dan tidak sleep.");

  // Neither bytes nor settings may have reached the terminal. The raw set-up seen in the first
  // test clears OPOST, so it would show in c_oflag.
  EXPECT_EQ(pty.received(), "");
  const termios after = pty.line();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
}

// The whole path has to match, with a number that ends it: /dev/ttyS0 is a port, while /dev/ttyS,
// /dev/ttyS0x and /tmp/dev/ttyS0 are not.
TEST(SerialPortPath, OnlySerialAndRfcommDevicesAreNamedPorts) {
  for (const char* path : {"/dev/rfcomm0", "/dev/rfcomm12", "/dev/ttyS0", "/dev/ttyUSB3", "/dev/ttyACM0"}) {
    EXPECT_TRUE(platform::is_serial_port_path(path)) << path;
  }
  for (const char* path :
       {"/dev/pts/0", "/dev/ptmx", "/dev/tty", "/dev/tty1", "/dev/console", "/dev/ttyS", "/dev/ttyS0x", "/dev/ttyS0/..",
        "/dev/ttyUSB", "/dev/rfcomm", "/dev/null", "ttyS0", "/tmp/dev/ttyS0", "/dev/ttyprintk"}) {
    EXPECT_FALSE(platform::is_serial_port_path(path)) << path;
  }
}

TEST_F(BluetoothPrinting, ScanListsPairedDevicesWithTheirBoundPorts) {
  auto& bt = *doubles_.bluetooth;
  bt.devices = {{"Printer-58", "00:11:22:AA:BB:CC"}};
  bt.bound = {{"/dev/rfcomm1", "00:11:22:AA:BB:CC", 1}};
  // The address is answered without its colons, and the port comes from the bound entry with the
  // same address.
  EXPECT_EQ(run("bt_scan_devices", Json::object()).value(),
            Json::parse(R"([{"name":"Printer-58","mac":"001122AABBCC","comPort":"/dev/rfcomm1","ready":true}])"));

  // The computer is left out of the answer, while a device with an unreadable address stays in it
  // with a null mac. The rest keep their order, and the binding set above still makes the last one
  // ready.
  bt.devices = {{"DESKTOP-KASIR", "10:11:22:AA:BB:CC"},
                {"Printer Baru", "99:88:77:66:55:44"},
                {"Aneh", "bukan-alamat"},
                {"Printer-58", "00:11:22:AA:BB:CC"}};
  EXPECT_EQ(run("bt_scan_devices", Json::object()).value(),
            Json::parse(R"([{"name":"Printer Baru","mac":"998877665544","comPort":null,"ready":false},
                            {"name":"Aneh","mac":null,"comPort":null,"ready":false},
                            {"name":"Printer-58","mac":"001122AABBCC","comPort":"/dev/rfcomm1","ready":true}])"));

  bt.devices.clear();
  EXPECT_EQ(run("bt_scan_devices", Json::object()).value(), Json::array());

  bt.unreachable = "The name org.bluez was not provided by any .service files";
  auto r = run("bt_scan_devices", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Gagal scan: The name org.bluez was not provided by any .service files");
}

TEST_F(BluetoothPrinting, PairingAnswersTheBoundPortForAnyFormOfTheMac) {
  auto& bt = *doubles_.bluetooth;
  bt.bound = {{"/dev/rfcomm0", "66:77:88:99:AA:BB", 0}, {"/dev/rfcomm1", "00:11:22:AA:BB:CC", 1}};
  for (const char* mac : {"001122AABBCC", "00-11-22-aa-bb-cc", "00:11:22:aa:bb:cc"}) {
    auto r = run("bt_pair_and_add_printer", {{"deviceName", "Printer-58"}, {"mac", mac}});
    ASSERT_TRUE(r) << mac << ": " << r.error();
    EXPECT_EQ(*r, "/dev/rfcomm1") << mac;
  }
  // Anything but twelve hex digits, plain or separated by dashes or colons, is refused: too short,
  // a G, fourteen digits, or spaces as separators.
  for (const char* mac : {"", "0011", "00112233445G", "001122AABBCCDD", "00 11 22 AA BB CC"}) {
    auto r = run("bt_pair_and_add_printer", {{"deviceName", "Printer-58"}, {"mac", mac}});
    ASSERT_FALSE(r) << mac;
    EXPECT_EQ(r.error(), "COM port tidak ditemukan untuk device ini.") << mac;
  }
  // Neither a port that is already bound nor a malformed address may cost the user a wait or cause
  // a bind.
  EXPECT_EQ(bt.pauses, 0);
  EXPECT_TRUE(bt.bind_calls.empty());
}

TEST_F(BluetoothPrinting, PairingWaitsOnceThenBindsWhereItMay) {
  auto& bt = *doubles_.bluetooth;
  // Makes the port appear during the wait, so the look-up after it succeeds and no bind is needed.
  bt.during_pause = [&] { bt.bound.push_back({"/dev/rfcomm4", "00:11:22:AA:BB:CC", 4}); };
  auto appeared = run("bt_pair_and_add_printer", {{"deviceName", "P"}, {"mac", "001122AABBCC"}});
  ASSERT_TRUE(appeared) << appeared.error();
  EXPECT_EQ(*appeared, "/dev/rfcomm4");
  EXPECT_EQ(bt.pauses, 1);
  EXPECT_TRUE(bt.bind_calls.empty());

  // The port must be gone and the hook removed, or this second call would find the device again.
  // Without leave to bind, it must give up after a single pause.
  bt.bound.clear();
  bt.during_pause = nullptr;
  bt.pauses = 0;
  auto refused = run("bt_pair_and_add_printer", {{"deviceName", "P"}, {"mac", "001122AABBCC"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "COM port untuk device ini belum tersedia. Coba nyalakan ulang printer lalu scan lagi.");
  EXPECT_EQ(bt.pauses, 1);

  bt.may_bind = true;
  auto bound = run("bt_pair_and_add_printer", {{"deviceName", "P"}, {"mac", "00-11-22-aa-bb-cc"}});
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(*bound, "/dev/rfcomm0");
  // However the address was typed, the bind gets it in upper case with colons.
  EXPECT_EQ(bt.bind_calls.back(), (std::pair<std::string, int>{"00:11:22:AA:BB:CC", 1}));

  EXPECT_EQ(run("open_windows_bluetooth", Json::object()).value(), nullptr);
  EXPECT_EQ(bt.settings_opened, 1);
}

}  // namespace
}  // namespace orven::db
