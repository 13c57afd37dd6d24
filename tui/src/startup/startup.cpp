#include "startup/startup.h"

#include <fmt/format.h>

#include "config/config_path.h"
#include "config/credential_migration.h"
#include "config/load_config.h"
#include "keyring/default_store.h"

namespace quendrix {

Result<std::filesystem::path> choose_config_path(const CommandLine& options) {
  if (options.config) return std::filesystem::path(*options.config);
  return config_path();
}

Result<StartupContext> load_startup_context(CommandLine options) {
  auto path = choose_config_path(options);
  if (!path) return std::unexpected(std::move(path.error()));
  auto config = load_config(*path);
  if (!config) return std::unexpected(std::move(config.error()));
  return StartupContext{std::move(options), std::move(*path), std::move(*config)};
}

int report_config_error(const CoreError& error, std::ostream& err) {
  err << fmt::format("Config error: {}\n", error) << std::flush;
  return 1;
}

int run_startup(std::span<const std::string> words, std::ostream& out, std::ostream& err) {
  auto options = parse_command_line(words, out, err);
  if (!options) return options.error();

  auto context = load_startup_context(std::move(*options));
  if (!context) return report_config_error(context.error(), err);
  migrate_plaintext_credentials(context->config, context->config_path, keyring::default_store());

  // The screen loop is not part of the program yet: start-up ends here.
  return 0;
}

}  // namespace quendrix
