// The JSON reader under every record reader, and the readers that work
// straight from text: any input gives a record or an error, and every order
// that was read writes back as JSON that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/json_parse.h"
#include "records/account_json.h"
#include "records/instrument_json.h"
#include "records/order_json.h"
#include "records/position_json.h"
#include "records/wire_records_json.h"

namespace {

using quendrix::JsonValue;

void read_with_every_reader(const JsonValue& value) {
  (void)quendrix::order_legs_from_json(value);
  (void)quendrix::positions_from_json(value);
  (void)quendrix::position_key_from_json(value);
  (void)quendrix::instruments_from_json(value);
  (void)quendrix::account_metrics_from_json(value);
  (void)quendrix::accounts_body_from_json(value);
  (void)quendrix::account_metrics_body_from_json(value);
  (void)quendrix::short_locate_destinations_body_from_json(value);
  (void)quendrix::quote_wires_from_json(value);
  (void)quendrix::trade_wires_from_json(value);
  (void)quendrix::summary_wires_from_json(value);

  const auto orders = quendrix::orders_from_json(value);
  if (!orders) return;
  for (const auto& order : *orders) {
    const std::string written = quendrix::order_to_json(order);
    if (!quendrix::parse_json(written)) {
      std::fprintf(stderr, "order_to_json wrote unreadable JSON: %s\n", written.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quendrix::instrument_from_text(text);
  (void)quendrix::suggest_response_from_text(text);
  (void)quendrix::records_from_text<quendrix::Order>(text);
  (void)quendrix::records_from_text<quendrix::Position>(text);

  const auto value = quendrix::parse_json(text);
  if (value) read_with_every_reader(*value);
  return 0;
}
