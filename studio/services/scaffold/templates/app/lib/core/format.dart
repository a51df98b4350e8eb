// Owned by Velmora. How values are shown: dates, times, money and numbers. Each helper takes what
// the API gives (null, text, a number or a date) and shows nothing for a value it cannot read.
import 'package:intl/intl.dart';

/// A date from a DateTime, an ISO 8601 text or milliseconds since 1970, in local time.
DateTime? _dateOf(Object? value) {
  if (value is DateTime) return value.toLocal();
  if (value is num) {
    // DateTime holds at most 100,000,000 days either side of 1970.
    if (!value.isFinite || value.abs() > 8640000000000000) return null;
    return DateTime.fromMillisecondsSinceEpoch(value.toInt()).toLocal();
  }
  if (value is String) return DateTime.tryParse(value.trim())?.toLocal();
  return null;
}

/// A number from a number or a text holding one (the API sends decimals as text).
num? _numberOf(Object? value) {
  if (value is num) return value.isFinite ? value : null;
  if (value is String) {
    final number = num.tryParse(value.trim());
    return number != null && number.isFinite ? number : null;
  }
  return null;
}

/// A medium date, such as Mar 5, 2025.
String formatDate(Object? value) {
  final date = _dateOf(value);
  return date == null ? '' : DateFormat.yMMMd().format(date);
}

/// A medium date and time, such as Mar 5, 2025 4:30 PM.
String formatDateTime(Object? value) {
  final date = _dateOf(value);
  return date == null ? '' : DateFormat.yMMMd().add_jm().format(date);
}

/// An amount of money with the $ symbol and two decimals, such as $1,234.50.
String formatMoney(Object? value) {
  final number = _numberOf(value);
  return number == null ? '' : NumberFormat.currency(symbol: r'$', decimalDigits: 2).format(number);
}

/// A number in the locale's decimal pattern, such as 1,234.5.
String formatNumber(Object? value) {
  final number = _numberOf(value);
  return number == null ? '' : NumberFormat.decimalPattern().format(number);
}
