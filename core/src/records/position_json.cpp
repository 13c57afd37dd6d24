/*
 * Reads positions from JSON, with the nested position key read through its own table. The Position
 * table reaches the PositionKey table through opt_record, so one definition serves both the nested
 * field and position_key_from_json.
 */
#include "records/position_json.h"

namespace quendrix {

template <>
const RecordDef<PositionKey>& record_def<PositionKey>() {
  // instrumentId uses json_to_opt_text, while positionCode uses plain opt_text.
  static constexpr FieldDef<PositionKey> kFields[] = {
      field<&PositionKey::instrumentId, json_to_opt_text>("instrumentId"),
      field<&PositionKey::positionCode, opt_text>("positionCode"),
  };
  static const RecordDef<PositionKey> def("PositionKey", kFields);
  return def;
}

template <>
const RecordDef<Position>& record_def<Position>() {
  // Figures use strict_f64 and times use opt_i64, while takeProfit and stopLoss are kept as raw
  // JSON values through opt_json_value.
  static constexpr FieldDef<Position> kFields[] = {
      field<&Position::uid, opt_text>("uid"),
      field<&Position::accountId, opt_text>("accountId"),
      field<&Position::positionKey, opt_record<PositionKey>>("positionKey"),
      field<&Position::quantity, strict_f64>("quantity"),
      field<&Position::cost, strict_f64>("cost"),
      field<&Position::costBasis, strict_f64>("costBasis"),
      field<&Position::openCost, strict_f64>("openCost"),
      field<&Position::marginRate, strict_f64>("marginRate"),
      field<&Position::time, opt_i64>("time"),
      field<&Position::modifiedTime, opt_i64>("modifiedTime"),
      field<&Position::userLogin, opt_text>("userLogin"),
      field<&Position::takeProfit, opt_json_value>("takeProfit"),
      field<&Position::stopLoss, opt_json_value>("stopLoss"),
      field<&Position::symbol, opt_text>("symbol"),
  };
  // Built on the first call and reused, like the other record definitions.
  static const RecordDef<Position> def("Position", kFields);
  return def;
}

Result<std::vector<Position>> positions_from_json(JsonValue body) {
  return records_from_json<Position>(std::move(body));
}

Result<std::optional<PositionKey>> position_key_from_json(JsonValue value) {
  return optional_record_from_json<PositionKey>(std::move(value));
}

}  // namespace quendrix
