/*
 * Lists paired devices by asking BlueZ over D-Bus, and reads and requests rfcomm ports through
 * ioctls on a short-lived control socket. A failed device query or bind comes back with an error
 * text, while a port listing that fails is simply empty. Callers reach the process-wide instance
 * through bluetooth(), which builds it on first use; set_bluetooth swaps it under the same mutex.
 */
#include "platform/bluetooth.h"

#include <gio/gio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#pragma GCC diagnostic pop

#include "platform/child_process.h"

namespace orven::platform {
namespace {

std::mutex g_bluetooth_mutex;
std::shared_ptr<Bluetooth> g_bluetooth;

std::string os_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// bdaddr_t holds the address least significant byte first.
std::string address_text(const bdaddr_t& a) {
  std::array<char, 18> buf{};
  std::snprintf(buf.data(), buf.size(), "%02X:%02X:%02X:%02X:%02X:%02X", a.b[5], a.b[4], a.b[3], a.b[2], a.b[1],
                a.b[0]);
  return buf.data();
}

// The length test refuses trailing text that sscanf would ignore, and `out` stays untouched on
// failure. "AA:BB:CC:DD:EE:FF" puts FF in b[0] and AA in b[5], matching address_text.
bool parse_address(const std::string& text, bdaddr_t& out) {
  unsigned b[6];
  if (text.size() != 17 ||
      std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[5], &b[4], &b[3], &b[2], &b[1], &b[0]) != 6)
    return false;
  for (int i = 0; i < 6; ++i) out.b[i] = static_cast<std::uint8_t>(b[i]);
  return true;
}

// A control socket that only carries ioctls; get() is negative when it could not be opened.
// Copying is barred so the descriptor is closed once.
class Socket {
 public:
  Socket() : fd_(::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_RFCOMM)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Releases a GLib pointer with the given function on every return path; a null one is left alone.
template <class T>
struct GPtr {
  T* p = nullptr;
  void (*free)(T*);
  explicit GPtr(void (*f)(T*)) : free(f) {}
  ~GPtr() {
    if (p) free(p);
  }
  GPtr(const GPtr&) = delete;
  GPtr& operator=(const GPtr&) = delete;
};

}  // namespace

Result<std::vector<PairedDevice>> SystemBluetooth::paired_devices() {
  GError* error = nullptr;
  GPtr<GDBusConnection> bus([](GDBusConnection* c) { g_object_unref(c); });
  bus.p = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  // Copies the message before freeing the GError that owns it.
  auto failure = [&] {
    std::string text = error ? error->message : "D-Bus tidak tersedia";
    if (error) g_error_free(error);
    return fail(text);
  };
  if (!bus.p) return failure();
  GPtr<GVariant> reply(g_variant_unref);
  // The expected type turns a reply of another shape into an error, so the unpacking below can
  // rely on it.
  reply.p = g_dbus_connection_call_sync(bus.p, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                                        "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
                                        G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout_.count()), nullptr, &error);
  if (!reply.p) return failure();

  std::vector<PairedDevice> devices;
  GVariantIter* objects = nullptr;
  g_variant_get(reply.p, "(a{oa{sa{sv}}})", &objects);
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  // `&o` borrows the path, but `@` hands over a new reference to the interfaces, hence the unref
  // in each round.
  while (g_variant_iter_next(objects, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    GVariant* device = g_variant_lookup_value(interfaces, "org.bluez.Device1", G_VARIANT_TYPE("a{sv}"));
    if (device) {
      gboolean paired = FALSE;
      const gchar* alias = nullptr;
      const gchar* address = nullptr;
      // A property that is missing or of another type leaves its variable as initialized, so no
      // "Paired" counts as unpaired.
      g_variant_lookup(device, "Paired", "b", &paired);
      g_variant_lookup(device, "Alias", "&s", &alias);
      g_variant_lookup(device, "Address", "&s", &address);
      // The strings belong to `device` and must be copied before its unref; without an alias the
      // address serves as the name.
      if (paired && address) devices.push_back({alias ? alias : address, address});
      g_variant_unref(device);
    }
    g_variant_unref(interfaces);
  }
  g_variant_iter_free(objects);
  return devices;
}

std::vector<RfcommBinding> SystemBluetooth::bindings() {
  std::vector<RfcommBinding> out;
  Socket ctl;
  if (ctl.get() < 0) return out;  // no Bluetooth support: no bindings
  std::vector<std::uint8_t> buf(sizeof(rfcomm_dev_list_req) + RFCOMM_MAX_DEV * sizeof(rfcomm_dev_info));
  auto* list = reinterpret_cast<rfcomm_dev_list_req*>(buf.data());
  // Goes in as the buffer's capacity and comes back as the number of entries filled.
  list->dev_num = RFCOMM_MAX_DEV;
  if (::ioctl(ctl.get(), RFCOMMGETDEVLIST, list) != 0) return out;
  auto* info = reinterpret_cast<rfcomm_dev_info*>(buf.data() + sizeof(rfcomm_dev_list_req));
  for (int i = 0; i < list->dev_num && i < RFCOMM_MAX_DEV; ++i) {
    rfcomm_dev_info di;
    std::memcpy(&di, info + i, sizeof di);
    out.push_back({"/dev/rfcomm" + std::to_string(di.id), address_text(di.dst), di.id});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return out;
}

Status SystemBluetooth::bind(const std::string& address, int channel) {
  rfcomm_dev_req req{};
  if (!parse_address(address, req.dst)) return fail("Alamat Bluetooth tidak valid");
  Socket ctl;
  if (ctl.get() < 0) return fail(os_error_text(errno));
  req.dev_id = -1;  // the first free port
  req.flags = (1u << RFCOMM_REUSE_DLC) | (1u << RFCOMM_RELEASE_ONHUP);
  req.channel = static_cast<std::uint8_t>(channel);
  if (::ioctl(ctl.get(), RFCOMMCREATEDEV, &req) < 0) return fail(os_error_text(errno));
  return ok();
}

void SystemBluetooth::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

Status SystemBluetooth::open_settings() {
  Status first = start_program("blueman-manager", {});
  if (first) return first;
  Status second = start_program("gnome-control-center", {"bluetooth"});
  // When neither program starts, the first one's error is reported.
  return second ? second : first;
}

Bluetooth& bluetooth() {
  std::lock_guard lock(g_bluetooth_mutex);
  // Also true after set_bluetooth(nullptr): the next call builds a fresh SystemBluetooth with the
  // default timeout.
  if (!g_bluetooth) g_bluetooth = std::make_shared<SystemBluetooth>();
  return *g_bluetooth;
}

void set_bluetooth(std::shared_ptr<Bluetooth> bt) {
  std::lock_guard lock(g_bluetooth_mutex);
  g_bluetooth = std::move(bt);
}

}  // namespace orven::platform
