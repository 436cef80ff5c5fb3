/*
 * Parses one RFC 3339 date-time with a forward-only Reader cursor, checking each field's digit
 * count and range in turn. It stops at the first fault with a message that names the field. The
 * fields are then combined into UTC seconds since 1970 through days_from_civil, and the fraction,
 * the written offset and the original text are kept beside them.
 */
#include "update/rfc3339.hpp"

namespace quarle::update {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `digits` decimal digits.
  util::Result<int> number(int digits, const char* component) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
        return util::fail(std::string("the '") + component + "' component could not be parsed");
      }
      value = value * 10 + (text_[pos_++] - '0');
    }
    return value;
  }

  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool take_any(std::string_view set) {
    if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Returns NUL at the end so that a digit test simply fails there; skip assumes peek has just
  // seen a character.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool done() const { return pos_ == text_.size(); }
  void skip() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be in 1 to 12. February has 29 days in 2000 and 2024 but 28 in 1900.
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Counts years from March so that the leap day falls at the end of the year; a 400-year era is
  // 146097 days. For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
  // 135080 = 719468, so the result is 0.
  y -= m <= 2 ? 1 : 0;
  // January or February of year 0 makes y = -1; subtracting 399 makes the division round down to
  // era -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::unexpected<util::Error> out_of_range(const char* component) {
  return util::fail(std::string("the '") + component + "' component is out of range");
}

}  // namespace

util::Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader r(text);
  auto year = r.number(4, "year");
  if (!year) return std::unexpected(year.error());
  if (!r.take('-')) return util::fail("a character literal was not valid");
  auto month = r.number(2, "month");
  if (!month) return std::unexpected(month.error());
  if (*month < 1 || *month > 12) return out_of_range("month");
  if (!r.take('-')) return util::fail("a character literal was not valid");
  auto day = r.number(2, "day");
  if (!day) return std::unexpected(day.error());
  if (*day < 1 || *day > days_in_month(*year, *month)) return out_of_range("day");
  if (!r.take_any("Tt")) return util::fail("a character literal was not valid");
  auto hour = r.number(2, "hour");
  if (!hour) return std::unexpected(hour.error());
  if (*hour > 23) return out_of_range("hour");
  if (!r.take(':')) return util::fail("a character literal was not valid");
  auto minute = r.number(2, "minute");
  if (!minute) return std::unexpected(minute.error());
  if (*minute > 59) return out_of_range("minute");
  if (!r.take(':')) return util::fail("a character literal was not valid");
  auto second = r.number(2, "second");
  if (!second) return std::unexpected(second.error());
  // A leap second of 60 is refused.
  if (*second > 59) return out_of_range("second");

  std::uint32_t nanos = 0;
  if (r.take('.')) {
    int digits = 0;
    while (r.peek() >= '0' && r.peek() <= '9') {
      // Digits past the ninth are read but dropped, which truncates: ".5" gives 500000000 and
      // ".1234567891" gives 123456789.
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(r.peek() - '0');
      ++digits;
      r.skip();
    }
    if (digits == 0) return util::fail("the 'subsecond' component could not be parsed");
    for (int i = digits; i < 9; ++i) nanos *= 10;
  }

  int offset = 0;
  if (!r.take_any("Zz")) {
    const char sign = r.peek();
    if (sign != '+' && sign != '-') {
      return util::fail("the 'offset hour' component could not be parsed");
    }
    r.skip();
    auto oh = r.number(2, "offset hour");
    if (!oh) return std::unexpected(oh.error());
    if (*oh > 23) return out_of_range("offset hour");
    if (!r.take(':')) return util::fail("a character literal was not valid");
    auto om = r.number(2, "offset minute");
    if (!om) return std::unexpected(om.error());
    if (*om > 59) return out_of_range("offset minute");
    // The offset "+05:30" gives 330 and "-01:00" gives -60.
    offset = (*oh * 60 + *om) * (sign == '-' ? -1 : 1);
  }
  if (!r.done()) return util::fail("unexpected trailing characters; the end of input was expected");

  DateTime t;
  // Subtracting the offset turns local time into UTC: 2024-01-01T05:30:00+05:30 gives the same
  // unix_seconds as 2024-01-01T00:00:00Z.
  t.unix_seconds = days_from_civil(*year, *month, *day) * 86400 + std::int64_t{*hour} * 3600 +
                   std::int64_t{*minute} * 60 + *second - std::int64_t{offset} * 60;
  t.nanoseconds = nanos;
  t.offset_minutes = offset;
  t.text = std::string(text);
  return t;
}

}  // namespace quarle::update
