/*
 * Registers how an AccountMetrics record is read from JSON and exposes one reader for it. The
 * field table below ties each member to its JSON key and reader, record_def hands that table to
 * the generic reader, and account_metrics_from_json has optional_record_from_json walk it.
 */
#include "records/account_json.h"

namespace quendrix {

template <>
const RecordDef<AccountMetrics>& record_def<AccountMetrics>() {
  // Every figure is read with strict_f64, and the entries follow the struct's member order.
  static constexpr FieldDef<AccountMetrics> kFields[] = {
      field<&AccountMetrics::availableFunds, strict_f64>("availableFunds"),
      field<&AccountMetrics::openPl, strict_f64>("openPl"),
      field<&AccountMetrics::equity, strict_f64>("equity"),
      field<&AccountMetrics::initialMargin, strict_f64>("initialMargin"),
      field<&AccountMetrics::maintenanceMargin, strict_f64>("maintenanceMargin"),
      field<&AccountMetrics::netLiquidation, strict_f64>("netLiquidation"),
      field<&AccountMetrics::cashWithoutLoan, strict_f64>("cashWithoutLoan"),
      field<&AccountMetrics::stockBuyingPower, strict_f64>("stockBuyingPower"),
      field<&AccountMetrics::settledFunds, strict_f64>("settledFunds"),
      field<&AccountMetrics::dayClosedPl, strict_f64>("dayClosedPl"),
      field<&AccountMetrics::dayNetPl, strict_f64>("dayNetPl"),
      field<&AccountMetrics::dayOpenPl, strict_f64>("dayOpenPl"),
  };
  // Built once on the first call; later calls return the same definition.
  static const RecordDef<AccountMetrics> def("AccountMetrics", kFields);
  return def;
}

Result<std::optional<AccountMetrics>> account_metrics_from_json(JsonValue value) {
  return optional_record_from_json<AccountMetrics>(std::move(value));
}

}  // namespace quendrix
