// Owned by Velmora. Where the app finds its API.
import 'package:flutter/foundation.dart';

const String _apiUrl = String.fromEnvironment('API_URL');

String get apiBaseUrl {
  if (_apiUrl.isNotEmpty) return _apiUrl;
  final host = !kIsWeb && defaultTargetPlatform == TargetPlatform.android ? '10.0.2.2' : 'localhost';
  return 'http://$host:3000/api';
}
