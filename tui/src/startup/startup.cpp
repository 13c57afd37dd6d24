#include "startup/startup.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

#include <fmt/format.h>

#include "app/app.h"
#include "config/config_path.h"
#include "config/credential_migration.h"
#include "config/load_config.h"
#include "debug_log.h"
#include "dxtrade/connect_dxtrade.h"
#include "ibkr/connect_ibkr.h"
#include "keyring/default_store.h"
#include "order_log/order_logger.h"
#include "order_log/program_order_log.h"
#include "startup/held_output.h"
#include "startup/stop_signals.h"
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
  services.stop_requested = [] { return stop_signal() != 0; };
  services.notice = [](std::string_view line) { std::cerr << line << '\n' << std::flush; };
  return services;
}

int report_tui_error(const term::TermError& error, std::ostream& err) {
  err << fmt::format("TUI error: {}\n", error.message) << std::flush;
  return 1;
}

// Lines written to standard error while the screen is up would land on it
// when both are the same terminal: they are held until it is given back, and
// go to the debug log as they come.
std::unique_ptr<HeldOutput> hold_stderr_over_screen() {
  if (!same_terminal(STDERR_FILENO, STDOUT_FILENO)) return nullptr;
  auto held = HeldOutput::hold(STDERR_FILENO, [](std::string_view line) { debug_log("{}", line); });
  // Not held: the lines show as they always did.
  return held ? std::move(*held) : nullptr;
}

// What the signal thread may do to the screen while the UI thread is busy.
ScreenHooks screen_hooks(const term::TerminalHandover& terminal, HeldOutput* held) {
  return ScreenHooks{
      .wake = [terminal] { terminal.wake(); },
      .give_back =
          [terminal, held] {
            terminal.give_back();
            if (held != nullptr) held->release_before_exit();
            set_stderr_copied_to_debug_log(false);
            finish_order_log(std::chrono::milliseconds(0));
          },
      .step_aside = [terminal] { terminal.step_aside(); },
      .take_back = [terminal] { terminal.take_back(); },
  };
}

int run_screen(App& app, std::ostream& err) {
  std::unique_ptr<HeldOutput> held = hold_stderr_over_screen();
  set_stderr_copied_to_debug_log(held != nullptr);
  set_screen_up(true);
  const term::NcursesOptions options;
  auto console = term::open_ncurses_console(options);
  if (console) set_screen_hooks(screen_hooks(options.handover, held.get()));
  term::TermResult<void> ran =
      console ? app.run(**console) : term::TermResult<void>(std::unexpected(console.error()));
  // The terminal is given back before anything is printed, then the held
  // lines come out in their order, then the outcome.
  {
    const auto giving_back = end_screen_hooks();
    if (console) console->reset();
    held.reset();
  }
  set_stderr_copied_to_debug_log(false);
  set_screen_up(false);
  const int status = ran ? 0 : report_tui_error(ran.error(), err);
  finish_order_log(kOrderLogExitPatience);
  end_by_stop_signal();
  return status;
}

int run_terminal(StartupContext context, PlaintextCredentials plaintext, std::ostream& err) {
  // Refused, the program runs on without a log; the line stands on the
  // terminal once the screen is given back.
  if (auto opened = open_debug_log(context.options.debug_log, context.config.tui.debug_log);
      !opened) {
    err << debug_log_refusal(opened.error()) << '\n' << std::flush;
  }
  if (plaintext.password_stays()) {
    err << password_in_clear_notice(context.config_path, kNoUsernameBeside) << '\n' << std::flush;
  }
  App app =
      App::create(std::move(context.config), default_app_services(std::move(context.config_path)));
  // Moved once the screen is up, off the UI thread.
  if (plaintext.movable()) {
    app.credentials_to_move =
        Credentials{std::move(*plaintext.username), std::move(*plaintext.password)};
  }
  return run_screen(app, err);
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
  PlaintextCredentials plaintext = take_plaintext_credentials(context->config);
  return run_terminal(std::move(*context), std::move(plaintext), err);
}

}  // namespace quendrix
