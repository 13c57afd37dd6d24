#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendrix::tws {

// An instrument as TWS describes it. Empty texts and zero numbers are unset.
struct Contract {
  std::int64_t con_id = 0;
  std::string symbol;
  std::string sec_type;  // "STK", "OPT", "FUT", "CASH", "BAG", ...
  std::string last_trade_date_or_contract_month;
  double strike = 0.0;
  std::string right;
  std::string multiplier;
  std::string exchange;
  std::string primary_exchange;
  std::string currency;
  std::string local_symbol;
  std::string trading_class;
  bool include_expired = false;
  std::string sec_id_type;
  std::string sec_id;
  std::string description;  // symbolSamples from server version 176
  std::string issuer_id;    // symbolSamples from server version 176
  std::string combo_legs_description;

  friend bool operator==(const Contract&, const Contract&) = default;
};

// One entry of a contractDetails reply.
struct ContractDetails {
  Contract contract;
  std::string market_name;
  double min_tick = 0.0;
  std::string order_types;
  std::string valid_exchanges;
  std::int32_t price_magnifier = 0;
  std::int32_t under_con_id = 0;
  std::string long_name;
  std::string contract_month;
  std::string industry;
  std::string category;
  std::string subcategory;
  std::string time_zone_id;
  // The trading-hours and liquid-hours texts cut at every ';', empty pieces
  // kept (an empty text is one empty piece).
  std::vector<std::string> trading_hours;
  std::vector<std::string> liquid_hours;
  std::string ev_rule;
  double ev_multiplier = 0.0;
  std::string agg_group_text;
  std::string under_symbol;
  std::string under_sec_type;
  std::string market_rule_ids;
  std::string real_expiration_date;
  std::string stock_type;
  std::string min_size;
  std::string size_increment;
  std::string suggested_size_increment;

  friend bool operator==(const ContractDetails&, const ContractDetails&) = default;
};

// One entry of a symbolSamples reply.
struct ContractDescription {
  Contract
      contract;  // con_id, symbol, sec_type, primary_exchange, currency, description, issuer_id
  std::vector<std::string> derivative_sec_types;

  friend bool operator==(const ContractDescription&, const ContractDescription&) = default;
};

}  // namespace quendrix::tws
