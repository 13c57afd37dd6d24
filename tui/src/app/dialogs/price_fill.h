#pragma once

#include "app/dialogs/order_entry_form.h"
#include "state/quote_book.h"

namespace quendrix {

// Fills an empty price from the known quote of the exact symbol text (the
// side's price, else the last) while the trader has not edited the price. A
// price already there is never replaced.
void fill_price(OrderEntryForm& form, const QuoteBook& quotes);

// After a key that went to `field`'s text: an edited price is the trader's
// own, even emptied; an edited symbol lets the quote fill the price again.
void note_edited(OrderEntryForm& form, OrderEntryField field);

}  // namespace quendrix
