// Owned by Velmora. How values are shown.
import 'package:intl/intl.dart' show DateFormat, NumberFormat;

DateTime? _date(Object? value) => value is DateTime ? value : DateTime.tryParse('${value ?? ''}')?.toLocal();

String formatDate(Object? value) => _date(value) == null ? '' : DateFormat.yMMMd().format(_date(value)!);

String formatDateTime(Object? value) => _date(value) == null ? '' : DateFormat.yMMMd().add_jm().format(_date(value)!);

String formatMoney(Object? value) {
  final number = value is num ? value : num.tryParse('${value ?? ''}');
  return number == null ? '' : NumberFormat.currency(symbol: '\$', decimalDigits: 2).format(number);
}

String formatNumber(Object? value) {
  final number = value is num ? value : num.tryParse('${value ?? ''}');
  return number == null ? '' : NumberFormat.decimalPattern().format(number);
}
