// Owned by Velmora. Where the app finds its API. Velmora rewrites the port whenever the API's port
// changes; a release build passes its own address with --dart-define=API_URL=https://.../api.
import 'package:flutter/foundation.dart';

/// The port the API listens on while the app is developed in Velmora.
const int _apiPort = {{API_PORT}};

/// The address given at build time (--dart-define=API_URL=...), or empty.
const String _apiUrl = String.fromEnvironment('API_URL');

/// The API's base address, ending in /api. The Android emulator reaches the computer it runs on
/// at 10.0.2.2; everywhere else the API is on this machine.
String get apiBaseUrl {
  if (_apiUrl.isNotEmpty) return _apiUrl;
  final androidEmulator = !kIsWeb && defaultTargetPlatform == TargetPlatform.android;
  final host = androidEmulator ? '10.0.2.2' : 'localhost';
  return 'http://$host:$_apiPort/api';
}
