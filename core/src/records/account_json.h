/*
 * Declares the AccountMetrics record definition, whose body is in account_json.cpp, and the JSON
 * reader built on it.
 */
#pragma once

#include <optional>

#include "core_error.h"
#include "json/json_value.h"
#include "json/record_reader.h"
#include "records/account.h"

namespace quendrix {

template <>
const RecordDef<AccountMetrics>& record_def<AccountMetrics>();

// null gives absent metrics.
Result<std::optional<AccountMetrics>> account_metrics_from_json(JsonValue value);

}  // namespace quendrix
