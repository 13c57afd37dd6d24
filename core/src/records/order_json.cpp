/*
 * Reads orders and their legs from JSON and writes an order back as compact JSON. Reading goes
 * through the generic record reader with the two field tables below, and the nested legs reuse the
 * OrderLeg table through opt_record_list. Writing uses a small ObjectWriter that emits keys in
 * call order with commas between them, and write_leg nests one object per leg inside the order's
 * legs array.
 */
#include "records/order_json.h"

#include <charconv>

#include "json/json_writer.h"

namespace quendrix {

template <>
const RecordDef<OrderLeg>& record_def<OrderLeg>() {
  // Leg figures use lenient_f64, as do the order's own figures, while the account and instrument
  // tables use strict_f64.
  static constexpr FieldDef<OrderLeg> kFields[] = {
      field<&OrderLeg::instrument, opt_text>("instrument"),
      field<&OrderLeg::positionEffect, opt_text>("positionEffect"),
      field<&OrderLeg::price, lenient_f64>("price"),
      field<&OrderLeg::legRatio, lenient_f64>("legRatio"),
      field<&OrderLeg::quantity, lenient_f64>("quantity"),
      field<&OrderLeg::filledQuantity, lenient_f64>("filledQuantity"),
      field<&OrderLeg::remainingQuantity, lenient_f64>("remainingQuantity"),
      field<&OrderLeg::averagePrice, lenient_f64>("averagePrice"),
  };
  static const RecordDef<OrderLeg> def("OrderLeg", kFields);
  return def;
}

template <>
const RecordDef<Order>& record_def<Order>() {
  // Entries follow Order's member order; legs reuse record_def<OrderLeg> through opt_record_list.
  static constexpr FieldDef<Order> kFields[] = {
      field<&Order::account, opt_text>("account"),
      field<&Order::orderId, json_to_opt_text>("orderId"),
      field<&Order::orderCode, opt_text>("orderCode"),
      field<&Order::version, opt_i64>("version"),
      field<&Order::clientOrderId, opt_text>("clientOrderId"),
      field<&Order::actionCode, opt_text>("actionCode"),
      field<&Order::legCount, opt_i64>("legCount"),
      field<&Order::type, opt_text>("type"),
      field<&Order::instrument, opt_text>("instrument"),
      field<&Order::status, opt_text>("status"),
      field<&Order::finalStatus, opt_bool>("finalStatus"),
      field<&Order::side, opt_text>("side"),
      field<&Order::tif, opt_text>("tif"),
      field<&Order::legs, opt_record_list<OrderLeg>>("legs"),
      field<&Order::issueTime, opt_text>("issueTime"),
      field<&Order::transactionTime, opt_text>("transactionTime"),
      field<&Order::orderChainId, json_to_opt_text>("orderChainId"),
      field<&Order::quantity, lenient_f64>("quantity"),
      field<&Order::limitPrice, lenient_f64>("limitPrice"),
      field<&Order::averagePrice, lenient_f64>("averagePrice"),
      field<&Order::filledQuantity, lenient_f64>("filledQuantity"),
      field<&Order::remainingQuantity, lenient_f64>("remainingQuantity"),
      field<&Order::timeInForce, opt_text>("timeInForce"),
      field<&Order::instruments, opt_json_value>("instruments"),
      field<&Order::createdTime, opt_i64>("createdTime"),
      field<&Order::modifiedTime, opt_i64>("modifiedTime"),
      field<&Order::lastFillTime, opt_i64>("lastFillTime"),
  };
  static const RecordDef<Order> def("Order", kFields);
  return def;
}

// Wraps the elements in one array value so that both overloads share records_from_json.
Result<std::vector<Order>> orders_from_json(JsonValue::array_t elements) {
  JsonValue body(std::move(elements));
  return records_from_json<Order>(std::move(body));
}

Result<std::vector<Order>> orders_from_json(JsonValue body) {
  return records_from_json<Order>(std::move(body));
}

Result<std::optional<std::vector<OrderLeg>>> order_legs_from_json(JsonValue value) {
  return read_field<opt_record_list<OrderLeg>>(std::move(value));
}

namespace {

// Appends `"key":` and then the value; absent values are null.
class ObjectWriter {
 public:
  // Writes the opening brace at once, so finish must be called exactly once after the last value
  // to close the object.
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

  void text(std::string_view key, const std::optional<std::string>& value) {
    start(key);
    if (value) {
      append_json_string(out_, *value);
    } else {
      out_ += "null";
    }
  }
  void integer(std::string_view key, const std::optional<std::int64_t>& value) {
    start(key);
    if (!value) {
      out_ += "null";
      return;
    }
    // 24 bytes hold any int64 in decimal, since the longest value takes 20 characters with its
    // minus sign, so to_chars always has room.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value);
    (void)ec;
    out_.append(buffer, end);
  }
  void number(std::string_view key, const std::optional<double>& value) {
    start(key);
    // A missing value, or one that append_json_number returns false for, becomes null, so each key
    // is still followed by a value.
    if (!value || !append_json_number(out_, *value)) out_ += "null";
  }
  void flag(std::string_view key, const std::optional<bool>& value) {
    start(key);
    out_ += !value ? "null" : (*value ? "true" : "false");
  }
  // The key is written; the caller writes the value.
  void start(std::string_view key) {
    // first_ keeps the comma out before the first key, and every later key gets one in front, e.g.
    // {"a":1,"b":2}.
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;  // our own keys need no escapes
    out_ += "\":";
  }
  void finish() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// Writes one leg object in OrderLeg's member order; absent figures come out as null.
void write_leg(std::string& out, const OrderLeg& leg) {
  ObjectWriter w(out);
  w.text("instrument", leg.instrument);
  w.text("positionEffect", leg.positionEffect);
  w.number("price", leg.price);
  w.number("legRatio", leg.legRatio);
  w.number("quantity", leg.quantity);
  w.number("filledQuantity", leg.filledQuantity);
  w.number("remainingQuantity", leg.remainingQuantity);
  w.number("averagePrice", leg.averagePrice);
  w.finish();
}

}  // namespace

// Example: an Order holding only orderId "7" gives
// {"account":null,"orderId":"7","orderCode":null,...}, with every other written key null.
std::string order_to_json(const Order& o) {
  std::string out;
  // Only a capacity hint; the string grows past it as needed.
  out.reserve(512);
  ObjectWriter w(out);
  w.text("account", o.account);
  w.text("orderId", o.orderId);
  w.text("orderCode", o.orderCode);
  w.integer("version", o.version);
  w.text("clientOrderId", o.clientOrderId);
  w.text("actionCode", o.actionCode);
  w.integer("legCount", o.legCount);
  w.text("type", o.type);
  w.text("instrument", o.instrument);
  w.text("status", o.status);
  w.flag("finalStatus", o.finalStatus);
  w.text("side", o.side);
  w.text("tif", o.tif);
  // ObjectWriter has no array writer, so the key is started here and the array is appended
  // straight to out, one write_leg object per leg with commas between them.
  w.start("legs");
  // Absent legs give null, and an empty list gives [].
  if (!o.legs) {
    out += "null";
  } else {
    out += '[';
    bool first = true;
    for (const OrderLeg& leg : *o.legs) {
      if (!first) out += ',';
      first = false;
      write_leg(out, leg);
    }
    out += ']';
  }
  w.text("issueTime", o.issueTime);
  w.text("transactionTime", o.transactionTime);
  w.text("orderChainId", o.orderChainId);
  w.number("quantity", o.quantity);
  w.number("limitPrice", o.limitPrice);
  w.number("averagePrice", o.averagePrice);
  w.number("filledQuantity", o.filledQuantity);
  w.number("remainingQuantity", o.remainingQuantity);
  w.text("timeInForce", o.timeInForce);
  w.finish();
  return out;
}

}  // namespace quendrix
