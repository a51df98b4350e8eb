// Owned by Velmora. Talks to the app's API. (A first version: the full error rules follow in a
// later one.)
import 'package:dio/dio.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';

import 'auth/token_store.dart';
import 'config.dart';

class ApiException implements Exception {
  ApiException(this.message, {this.statusCode, this.fieldErrors = const {}});

  final String message;
  final int? statusCode;
  final Map<String, String> fieldErrors;

  @override
  String toString() => message;
}

String errorMessage(Object error) => error is ApiException ? error.message : 'Something went wrong.';

class DataVersion extends Notifier<int> {
  @override
  int build() => 0;

  void bump() => state++;
}

final dataVersionProvider = NotifierProvider<DataVersion, int>(DataVersion.new);

final apiClientProvider = Provider<ApiClient>((ref) => ApiClient(ref));

class ApiClient {
  ApiClient(this._ref);

  final Ref _ref;
  final Dio _dio = Dio(BaseOptions(baseUrl: apiBaseUrl));

  Future<dynamic> _send(Future<Response<dynamic>> Function(Options options) call, {bool write = false}) async {
    final token = TokenStore.token;
    final options = Options(headers: {if (token != null) 'Authorization': 'Bearer $token'});
    try {
      final response = await call(options);
      if (write) _ref.read(dataVersionProvider.notifier).bump();
      return response.data;
    } on DioException catch (e) {
      final data = e.response?.data;
      final message = data is Map && data['message'] is String ? data['message'] as String : 'The server could not be reached.';
      throw ApiException(message, statusCode: e.response?.statusCode);
    }
  }

  Future<dynamic> get(String path, [Map<String, dynamic>? query]) =>
      _send((options) => _dio.get(path, queryParameters: query, options: options));

  Future<dynamic> post(String path, [Object? data]) =>
      _send((options) => _dio.post(path, data: data, options: options), write: true);

  Future<dynamic> put(String path, [Object? data]) =>
      _send((options) => _dio.put(path, data: data, options: options), write: true);

  Future<dynamic> patch(String path, [Object? data]) =>
      _send((options) => _dio.patch(path, data: data, options: options), write: true);

  Future<dynamic> delete(String path) => _send((options) => _dio.delete(path, options: options), write: true);

  Future<dynamic> upload(String path, List<int> bytes, String filename) => _send(
        (options) => _dio.post(
          path,
          data: FormData.fromMap({'file': MultipartFile.fromBytes(bytes, filename: filename)}),
          options: options,
        ),
        write: true,
      );
}
