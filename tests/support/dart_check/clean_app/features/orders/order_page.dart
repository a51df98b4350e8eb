import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';

import 'package:app/core/api_client.dart' as api;
import 'package:app/core/uploads.dart';
import 'package:app/core/widgets.dart' hide ListLayout;

class OrderPage extends ConsumerWidget {
  const OrderPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    final id = params['id'] ?? '';
    return AppScaffold(
      title: 'Order $id',
      body: FileField(
        value: fileUrl(params['receipt']),
        imagesOnly: true,
        onChanged: (path) async {
          try {
            await ref.read(api.apiClientProvider).patch('/orders/$id', {'receipt': path});
            if (context.mounted) context.go('/orders');
          } on api.ApiException catch (error) {
            if (context.mounted) showSnack(context, error.message, error: true);
          }
        },
      ),
    );
  }
}
