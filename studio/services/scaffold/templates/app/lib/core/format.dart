// Owned by Velmora. How values are shown: dates, times, money and numbers.
import 'package:intl/intl.dart';

DateTime? _date(Object? value) => value is DateTime ? value : DateTime.tryParse('${value ?? ''}')?.toLocal();

String formatDate(Object? value) {
  final date = _date(value);
  return date == null ? '' : DateFormat.yMMMd().format(date);
}

String formatDateTime(Object? value) {
  final date = _date(value);
  return date == null ? '' : DateFormat.yMMMd().add_jm().format(date);
}

String formatMoney(Object? value, {String symbol = '\$'}) {
  final number = value is num ? value : num.tryParse('${value ?? ''}');
  return number == null ? '' : NumberFormat.currency(symbol: symbol).format(number);
}

String formatNumber(Object? value) {
  final number = value is num ? value : num.tryParse('${value ?? ''}');
  return number == null ? '' : NumberFormat.decimalPattern().format(number);
}
