#include "host/restart.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "platform/child_process.h"

extern char** environ;

namespace orven::host {

Status restart_process(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                       const std::string& launch_secret) {
  log::info(log::kAppTarget, "Memulai ulang aplikasi");
  const std::string handed_on = std::string(kLaunchSecretEnv) + "=";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with(handed_on)) env.emplace_back(*e);
  }
  env.push_back(handed_on + launch_secret);
  // /proc/self/exe would start the replaced file again after an update.
  const std::string file = executable.empty() ? std::string("/proc/self/exe") : executable.string();
  return platform::replace_process(file, argv, env);
}

std::optional<std::string> take_handed_on_secret() {
  const char* value = std::getenv(kLaunchSecretEnv);
  // Only a secret of the length the program makes is taken over.
  if (!value || std::strlen(value) < 64) return std::nullopt;
  std::string secret = value;
  unsetenv(kLaunchSecretEnv);
  return secret;
}

}  // namespace orven::host
