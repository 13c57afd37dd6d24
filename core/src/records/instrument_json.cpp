/*
 * Describes how an Instrument is read from JSON and offers two entry points: one for a whole array
 * body and one for a single record from raw text. Both go through the generic record reader, which
 * looks up the table that record_def<Instrument> returns.
 */
#include "records/instrument_json.h"

namespace quendrix {

template <>
const RecordDef<Instrument>& record_def<Instrument>() {
  // One entry per member, in member order: the member pointer, its reader and its JSON key.
  static constexpr FieldDef<Instrument> kFields[] = {
      field<&Instrument::id, json_to_opt_text>("id"),
      field<&Instrument::symbol, opt_text>("symbol"),
      field<&Instrument::description, opt_text>("description"),
      field<&Instrument::type, opt_text>("type"),
      field<&Instrument::subtype, opt_text>("subtype"),
      field<&Instrument::currency, opt_text>("currency"),
      field<&Instrument::currencyPrecision, opt_i32>("currencyPrecision"),
      field<&Instrument::precision, opt_i32>("precision"),
      field<&Instrument::pipsSize, strict_f64>("pipsSize"),
      field<&Instrument::quantityIncrement, strict_f64>("quantityIncrement"),
      field<&Instrument::quantityPrecision, opt_i32>("quantityPrecision"),
      field<&Instrument::priceIncrement, strict_f64>("priceIncrement"),
      field<&Instrument::lotSize, strict_f64>("lotSize"),
      field<&Instrument::multiplier, strict_f64>("multiplier"),
      field<&Instrument::open, opt_bool>("open"),
      field<&Instrument::tradingHours, opt_text>("tradingHours"),
      field<&Instrument::additionalFields, text_map>("additionalFields"),
  };
  // A function-local static, so the definition is built once and shared by all callers.
  static const RecordDef<Instrument> def("Instrument", kFields);
  return def;
}

Result<std::vector<Instrument>> instruments_from_json(JsonValue body) {
  return records_from_json<Instrument>(std::move(body));
}

Result<Instrument> instrument_from_text(std::string_view text) {
  return record_from_text<Instrument>(text);
}

}  // namespace quendrix
