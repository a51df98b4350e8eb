// Owned by Velmora. Where the app finds its API. Velmora rewrites the port when it changes;
// a release build passes its own address with --dart-define=API_URL=https://...
import 'package:flutter/foundation.dart';

const int apiPort = {{API_PORT}};

const String _apiUrl = String.fromEnvironment('API_URL');

/// The API's base address, ending in /api. The Android emulator reaches the computer it runs
/// on at 10.0.2.2.
String get apiBaseUrl {
  if (_apiUrl.isNotEmpty) return _apiUrl;
  final onAndroid = !kIsWeb && defaultTargetPlatform == TargetPlatform.android;
  final host = onAndroid ? '10.0.2.2' : 'localhost';
  return 'http://$host:$apiPort/api';
}
