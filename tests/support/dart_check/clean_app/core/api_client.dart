// Owned by Velmora. Talks to the app's API.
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

String errorMessage(Object error) => error is ApiException ? error.message : 'Request failed.';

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

  Options get _options => Options(headers: {if (TokenStore.token != null) 'Authorization': 'Bearer ${TokenStore.token}'});

  Future<dynamic> get(String path, [Map<String, dynamic>? query]) async =>
      (await _dio.get<dynamic>(path, queryParameters: query, options: _options)).data;

  Future<dynamic> _write(Future<Response<dynamic>> request) async {
    final response = await request;
    _ref.read(dataVersionProvider.notifier).bump();
    return response.data;
  }

  Future<dynamic> post(String path, [Object? data]) => _write(_dio.post(path, data: data, options: _options));
  Future<dynamic> put(String path, [Object? data]) => _write(_dio.put(path, data: data, options: _options));
  Future<dynamic> patch(String path, [Object? data]) => _write(_dio.patch(path, data: data, options: _options));
  Future<dynamic> delete(String path) => _write(_dio.delete(path, options: _options));

  Future<dynamic> upload(String path, List<int> bytes, String filename) async => (await _dio.post<dynamic>(path,
          data: FormData.fromMap({'file': MultipartFile.fromBytes(bytes, filename: filename)}), options: _options))
      .data;
}
