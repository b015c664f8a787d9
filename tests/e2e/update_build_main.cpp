// The program as the update dialog's browser test runs it: it looks for
// releases at the address, and trusts only the key, that the test puts in its
// environment (a loopback server and a key made for the test). Built with the
// tests only; the shipped program takes both from its build settings.
#include <cstdlib>
#include <utility>

#include "host/run_app.h"
#include "host/updater.h"

int main(int argc, char** argv) {
  orven::host::UpdaterSettings settings = orven::host::updater_settings_from_build();
  const char* endpoint = std::getenv("ORVEN_TEST_UPDATE_ENDPOINT");
  const char* pubkey = std::getenv("ORVEN_TEST_UPDATE_PUBKEY");
  settings.endpoint = endpoint ? endpoint : "";
  settings.pubkey = pubkey ? pubkey : "";
  return orven::host::run_app(argc, argv, std::move(settings));
}
