import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';

import 'package:app/core/api_client.dart';
import 'package:app/core/format.dart';
import 'package:app/core/widgets.dart';

class OrdersPage extends ConsumerWidget {
  const OrdersPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context, WidgetRef ref) => AppScaffold(
        title: 'Orders',
        floatingActionButton: FloatingActionButton(
          onPressed: () => context.push('/orders/new'),
          child: Icon(AppIcons.edit),
        ),
        body: PagedList(
          fetch: (page, limit) => ref.read(apiClientProvider).get('/orders', {'page': page, 'limit': limit}),
          paging: Paging.pages,
          itemBuilder: (context, row) => AppSurface(
            onTap: () => context.push('/orders/${row['id']}?tab=items'),
            child: Text('${row['id']} ${formatMoney(row['total'])}'),
          ),
        ),
      );
}
