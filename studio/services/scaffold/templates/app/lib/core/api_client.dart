// Owned by Velmora. Talks to the app's API: the session token on every request, one readable
// sentence for every failure, and a signal after every change so that other views reload.
import 'package:dio/dio.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';

import 'auth/auth_controller.dart';
import 'auth/token_store.dart';
import 'config.dart';

/// A request that failed, with the sentence to show for it.
class ApiException implements Exception {
  ApiException(this.message, {this.statusCode, Map<String, String>? fieldErrors})
      : fieldErrors = fieldErrors ?? const {};

  /// The sentence for the person using the app.
  final String message;

  /// The HTTP status of the API's answer; null when no answer came.
  final int? statusCode;

  /// Field name → sentence, for a form whose values the API refused; empty otherwise.
  final Map<String, String> fieldErrors;

  @override
  String toString() => message;
}

/// The sentence to show for any error a page catches.
String errorMessage(Object? error) {
  if (error is ApiException) return error.message;
  if (error is String && error.trim().isNotEmpty) return error.trim();
  var text = '${error ?? ''}'.trim();
  if (text.startsWith('Exception: ')) text = text.substring('Exception: '.length).trim();
  return text.isEmpty ? 'Something went wrong.' : text;
}

/// A number that goes up after every successful write, so that views showing data of other pages
/// (totals, counts) watch it and reload.
class DataVersion extends Notifier<int> {
  @override
  int build() => 0;

  void bump() => state = state + 1;
}

final dataVersionProvider = NotifierProvider<DataVersion, int>(DataVersion.new);

/// The app's one API client: a write bumps [dataVersionProvider]; a session the API no longer
/// accepts signs the person out.
final apiClientProvider = Provider<ApiClient>((ref) {
  return ApiClient(
    onChanged: () => ref.read(dataVersionProvider.notifier).bump(),
    onUnauthorized: () => ref.read(authProvider.notifier).expire(),
  );
});

/// Requests to the API, with paths relative to its base address (`/orders`, `/auth/me`). Each
/// returns the decoded answer body, or throws [ApiException].
class ApiClient {
  ApiClient({this.onChanged, this.onUnauthorized, Dio? dio})
      : _dio = dio ??
            Dio(BaseOptions(
              baseUrl: apiBaseUrl,
              connectTimeout: const Duration(seconds: 15),
              receiveTimeout: const Duration(seconds: 30),
              contentType: Headers.jsonContentType,
              responseType: ResponseType.json,
            ));

  final Dio _dio;

  /// Runs after every successful write (post, put, patch, delete).
  final void Function()? onChanged;

  /// Runs when the API answers 401 to a request outside /auth/: the session has ended.
  final void Function()? onUnauthorized;

  /// GET with query values; entries that are null or empty text are left out.
  Future<dynamic> get(String path, [Map<String, dynamic>? query]) {
    final params = <String, dynamic>{
      for (final entry in (query ?? const <String, dynamic>{}).entries)
        if (entry.value != null && '${entry.value}'.isNotEmpty) entry.key: entry.value,
    };
    return _send(path, (options) => _dio.get<dynamic>(path, queryParameters: params, options: options));
  }

  Future<dynamic> post(String path, [Object? data]) =>
      _send(path, (options) => _dio.post<dynamic>(path, data: data, options: options), write: true);

  Future<dynamic> put(String path, [Object? data]) =>
      _send(path, (options) => _dio.put<dynamic>(path, data: data, options: options), write: true);

  Future<dynamic> patch(String path, [Object? data]) =>
      _send(path, (options) => _dio.patch<dynamic>(path, data: data, options: options), write: true);

  Future<dynamic> delete(String path) =>
      _send(path, (options) => _dio.delete<dynamic>(path, options: options), write: true);

  /// Sends one file as multipart form data in the field `file`. Not a write: what the upload
  /// changes is the record that stores its path, which is saved afterwards.
  Future<dynamic> upload(String path, List<int> bytes, String filename) {
    return _send(path, (options) {
      final form = FormData.fromMap({'file': MultipartFile.fromBytes(bytes, filename: filename)});
      return _dio.post<dynamic>(path, data: form, options: options);
    });
  }

  Future<dynamic> _send(
    String path,
    Future<Response<dynamic>> Function(Options options) request, {
    bool write = false,
  }) async {
    final token = TokenStore.token;
    final options = Options(headers: {
      if (token != null && token.isNotEmpty) 'Authorization': 'Bearer $token',
    });
    try {
      final response = await request(options);
      if (write) onChanged?.call();
      return response.data;
    } on DioException catch (error) {
      throw _failure(path, error);
    }
  }

  ApiException _failure(String path, DioException error) {
    final status = error.response?.statusCode;
    final body = error.response?.data;
    if (status == 401 && !path.startsWith('/auth/')) onUnauthorized?.call();

    final fieldErrors = <String, String>{};
    if (body is Map && body['errors'] is Map) {
      (body['errors'] as Map).forEach((key, value) => fieldErrors['$key'] = '$value');
    }

    final String message;
    if (body is Map && body['message'] is String) {
      message = body['message'] as String;
    } else if (error.type == DioExceptionType.connectionError ||
        error.type == DioExceptionType.connectionTimeout) {
      message = 'Cannot reach the server. Is the API running?';
    } else if (error.type == DioExceptionType.receiveTimeout) {
      message = 'The server took too long to answer.';
    } else {
      message = 'Request failed${status == null ? '' : ' ($status)'}.';
    }
    return ApiException(message, statusCode: status, fieldErrors: fieldErrors);
  }
}
