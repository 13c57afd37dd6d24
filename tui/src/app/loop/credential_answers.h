#pragma once

#include "app/app.h"

namespace quendrix {

// Asks the store for the configuration dialog's user name and password.
void ask_form_credentials(App& app);
// Hands each answer of the store that came to what waits for it.
void take_credential_answers(App& app);
// Once the first frame is drawn: the legacy plaintext pair goes to the store.
void begin_credentials_move(App& app);
// At the end: a move the store never answered leaves the password in the file.
void end_credentials_move(App& app);

}  // namespace quendrix
