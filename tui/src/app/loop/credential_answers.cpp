/*
 * Routes the credential store's answers, taken on the UI thread, to what waits for them. A read
 * fills the configuration dialog, a save goes to config_credentials_saved, and a move of the
 * plaintext pair ends with the config file rewritten or a notice that the password stays in clear.
 * begin_credentials_move and end_credentials_move bracket that move.
 */
#include "app/loop/credential_answers.h"

#include <fmt/format.h>

#include "config/credential_migration.h"
#include "config/save_config.h"

namespace quendrix {
namespace {

void say(App& app, const std::string& line) {
  // Without a notice service the line is dropped.
  if (app.services.notice) app.services.notice(line);
}

void read_answered(App& app, const CredentialsRead& read) {
  // Only the read of the dialog as it is open now fills it.
  if (read.request != app.credentials_read_request || app.mode != Mode::Configuration) return;
  ConfigForm& form = app.config_form;
  form.fill_credentials(read.credentials);
  // The keyring error is shown only when the store gave no answer within its bound, and never over
  // a message the form already holds.
  if (read.no_answer && form.message.empty()) {
    form.message = fmt::format("Keyring error: {}", read.credentials.error());
  }
}

// Stored: the file is rewritten, from what the program holds now, without them.
void move_answered(App& app, const CredentialsMoved& moved) {
  app.credentials_moving = false;
  const auto& file = app.services.config_file;
  if (!moved.stored) {
    say(app, password_in_clear_notice(file, store_refused_reason(moved.stored.error())));
    return;
  }
  if (auto saved = save_config(app.app_config, file); !saved) {
    say(app, password_in_clear_notice(file, file_not_rewritten_reason(saved.error())));
  }
}

}  // namespace

void ask_form_credentials(App& app) {
  if (!app.credential_calls) return;
  app.config_form.credentials_pending = true;
  // The pre-increment gives each read a new number, so an older read still queued is ignored when
  // it answers.
  app.credential_calls->submit(read_credentials_job(++app.credentials_read_request));
}

void take_credential_answers(App& app) {
  if (!app.credential_calls) return;
  for (CredentialAnswer& answer : app.credential_calls->take_answers()) {
    // Any answer may change what is drawn, so the next frame is built anew.
    app.screen_stale = true;
    if (const auto* read = std::get_if<CredentialsRead>(&answer)) {
      read_answered(app, *read);
    } else if (auto* saved = std::get_if<CredentialsSaved>(&answer)) {
      app.config_credentials_saved(std::move(saved->saved));
    } else {
      move_answered(app, std::get<CredentialsMoved>(answer));
    }
  }
}

void begin_credentials_move(App& app) {
  if (!app.credentials_to_move || !app.credential_calls) return;
  Credentials pair = std::move(*app.credentials_to_move);
  // Taken out before submitting, so a second call does nothing.
  app.credentials_to_move.reset();
  app.credentials_moving = true;
  app.credential_calls->submit(
      move_credentials_job(std::move(pair.username), std::move(pair.password)));
}

void end_credentials_move(App& app) {
  if (!app.credentials_moving && !app.credentials_to_move) return;
  // Both are cleared, so the notice is given at most once.
  app.credentials_moving = false;
  app.credentials_to_move.reset();
  say(app, password_in_clear_notice(app.services.config_file, kEndedBeforeTheStore));
}

}  // namespace quendrix
