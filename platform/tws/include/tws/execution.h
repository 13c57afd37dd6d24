/*
 * Holds what TWS reports of fills: Execution carries one fill, ExecDetails pairs it with its
 * contract and the request id of the message, and CommissionReport brings that fill's costs in a
 * message of its own, tied to the fill by its exec id. Each type compares member by member through
 * its defaulted equality.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tws/contract.h"

namespace quendrix::tws {

// One fill, as execDetails reports it.
struct Execution {
  std::int32_t order_id = 0;
  std::string exec_id;
  std::string time;
  std::string account;
  std::string exchange;
  std::string side;
  double shares = 0.0;
  double price = 0.0;
  std::int64_t perm_id = 0;
  std::int32_t client_id = 0;
  std::int32_t liquidation = 0;
  double cum_qty = 0.0;
  double avg_price = 0.0;
  std::string order_ref;
  std::string ev_rule;
  double ev_multiplier = 0.0;
  std::string model_code;
  std::int32_t last_liquidity = 0;

  friend bool operator==(const Execution&, const Execution&) = default;
};

// The execDetails message.
struct ExecDetails {
  std::int32_t request_id = -1;
  Contract contract;
  Execution execution;

  friend bool operator==(const ExecDetails&, const ExecDetails&) = default;
};

// The commissionReport message. Absent numbers are TWS's "unset".
struct CommissionReport {
  std::string exec_id;
  // Optional, unlike the other numbers, so an unset commission is told apart from a zero one.
  std::optional<double> commission;
  std::string currency;
  std::optional<double> realized_pnl;
  std::optional<double> yield;
  std::int32_t yield_redemption_date = 0;

  friend bool operator==(const CommissionReport&, const CommissionReport&) = default;
};

}  // namespace quendrix::tws
