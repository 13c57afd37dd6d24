#include "startup/startup.h"

#include <csignal>

#include <fmt/format.h>

#include "app/app.h"
#include "app/unavailable_adapters.h"
#include "config/config_path.h"
#include "config/credential_migration.h"
#include "config/load_config.h"
#include "debug_log.h"
#include "ibkr/connect_ibkr.h"
#include "keyring/default_store.h"
#include "order_logger.h"
#include "session/connect_dxtrade.h"
#include "term/ncurses_console.h"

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

namespace {

AppServices default_app_services(std::filesystem::path config_file) {
  AppServices services;
  services.connect = unavailable_connect_functions();
  services.connect.ibkr = [](const Config& config) { return ibkr::connect_ibkr(config); };
  services.connect.dxtrade = [](const Config& config) {
    return dxtrade::connect_dxtrade(config, keyring::default_store());
  };
  // The process's store lives for the whole process: lend it without owning it.
  services.credentials =
      std::shared_ptr<keyring::CredentialStore>(&keyring::default_store(), [](auto*) {});
  services.start_order_logger = [](std::optional<OrderLogSender>& order_log_tx) {
    start_order_logger(order_log_tx);
  };
  services.config_file = std::move(config_file);
  return services;
}

int report_tui_error(const term::TermError& error, std::ostream& err) {
  err << fmt::format("TUI error: {}\n", error.message) << std::flush;
  return 1;
}

int run_terminal(StartupContext context, std::ostream& err) {
  open_debug_log(context.options.debug_log, context.config.tui.debug_log);
  App app =
      App::create(std::move(context.config), default_app_services(std::move(context.config_path)));
  auto console = term::open_ncurses_console();
  if (!console) return report_tui_error(console.error(), err);
  auto ran = app.run(**console);
  // The terminal is given back before anything is printed.
  console->reset();
  if (!ran) return report_tui_error(ran.error(), err);
  return 0;
}

}  // namespace

int run_startup(std::span<const std::string> words, std::ostream& out, std::ostream& err) {
  // Past a file-size limit a write must fail with an error the caller shows,
  // not end the process with the terminal still in raw mode.
  std::signal(SIGXFSZ, SIG_IGN);
  auto options = parse_command_line(words, out, err);
  if (!options) return options.error();

  auto context = load_startup_context(std::move(*options));
  if (!context) return report_config_error(context.error(), err);
  migrate_plaintext_credentials(context->config, context->config_path, keyring::default_store());
  return run_terminal(std::move(*context), err);
}

}  // namespace quendrix
