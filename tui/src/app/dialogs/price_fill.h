#pragma once

#include "app/dialogs/order_entry_form.h"
#include "state/app_state.h"
#include "term/event.h"

namespace quendrix {

// Fills an empty price from the known quote of the exact symbol text (the
// side's price, else the last; a figure of 0 or below, or not finite, is no
// figure) while the trader has not edited the price, writing the figure's
// shortest decimal text, cut to the instrument's precision where the state
// knows one. The price belongs to the symbol and side it was filled for: once
// either changes it is taken back and filled anew. A price the trader typed
// is never replaced. With `quotes_live` false (the stream has ended) nothing
// is filled: the quotes no longer move.
void fill_price(OrderEntryForm& form, const AppState& state, bool quotes_live);

// After a key that went to `field`'s text: an edited price is the trader's
// own, even emptied; an edited symbol lets the quote fill the price again.
void note_edited(OrderEntryForm& form, OrderEntryField field);

// Before a key goes to the form: a character typed while the price is the
// filled one replaces it rather than extending it (one the price refuses
// leaves it empty). Backspace still edits the filled text.
void take_back_filled_price(OrderEntryForm& form, const term::KeyEvent& key);

}  // namespace quendrix
