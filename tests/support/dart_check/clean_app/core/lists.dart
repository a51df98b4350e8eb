// Owned by Velmora. Lists for the pages: paging, search, selection, filters and skeletons.
import 'package:flutter/material.dart';

import 'icons.dart';

enum Paging { loadMore, infinite, pages }

enum ListLayout { list, grid }

class PagedListController extends ChangeNotifier {
  final List<Map<String, dynamic>> items = [];
  int total = 0;

  void refresh() => notifyListeners();

  void remove(Iterable<Object> ids) {
    final before = items.length;
    items.removeWhere((row) => ids.contains(row['id']));
    total -= before - items.length;
    notifyListeners();
  }
}

class SelectionController extends ChangeNotifier {
  final Set<Object> ids = {};

  int get count => ids.length;
  bool get active => ids.isNotEmpty;
  bool isSelected(Object id) => ids.contains(id);

  void toggle(Object id) {
    if (!ids.remove(id)) ids.add(id);
    notifyListeners();
  }

  void selectAll(Iterable<Object> all) {
    ids.addAll(all);
    notifyListeners();
  }

  void clear() {
    ids.clear();
    notifyListeners();
  }
}

typedef RowBuilder = Widget Function(BuildContext context, Map<String, dynamic> row);

class PagedList extends StatelessWidget {
  const PagedList({
    super.key,
    required this.fetch,
    required this.itemBuilder,
    this.query = '',
    this.paging = Paging.loadMore,
    this.pageSize = 20,
    this.refreshable = true,
    this.skeleton = false,
    this.layout = ListLayout.list,
    this.gridItemBuilder,
    this.gridItemHeight = 220.0,
    this.controller,
    this.selection,
    this.emptyMessage = 'Nothing here yet.',
    this.emptyIcon,
    this.padding = const EdgeInsets.only(bottom: 88),
  });

  final Future<dynamic> Function(int page, int limit) fetch;
  final RowBuilder itemBuilder;
  final String query;
  final Paging paging;
  final int pageSize;
  final bool refreshable;
  final bool skeleton;
  final ListLayout layout;
  final RowBuilder? gridItemBuilder;
  final double gridItemHeight;
  final PagedListController? controller;
  final SelectionController? selection;
  final String emptyMessage;
  final IconData? emptyIcon;
  final EdgeInsetsGeometry padding;

  @override
  Widget build(BuildContext context) => Center(child: Icon(emptyIcon ?? AppIcons.inbox));
}

class ListSearchField extends StatelessWidget {
  const ListSearchField({super.key, required this.onChanged, this.hint = 'Search', this.initialValue = ''});

  final ValueChanged<String> onChanged;
  final String hint;
  final String initialValue;

  @override
  Widget build(BuildContext context) => TextFormField(initialValue: initialValue, onChanged: onChanged);
}

class SwipeTile extends StatelessWidget {
  const SwipeTile({
    super.key,
    required this.id,
    required this.child,
    this.onDelete,
    this.onEdit,
    this.confirmTitle = 'Delete this item?',
    this.confirmMessage = 'This cannot be undone.',
  });

  final Object id;
  final Widget child;
  final Future<bool> Function()? onDelete;
  final VoidCallback? onEdit;
  final String confirmTitle;
  final String confirmMessage;

  @override
  Widget build(BuildContext context) => child;
}

class SelectionBar extends StatelessWidget {
  const SelectionBar({super.key, required this.controller, this.onSelectAll, this.actions = const <Widget>[]});

  final SelectionController controller;
  final VoidCallback? onSelectAll;
  final List<Widget> actions;

  @override
  Widget build(BuildContext context) => Row(children: [Text('${controller.count} selected'), ...actions]);
}

class ListFilter {
  const ListFilter({required this.field, required this.label, required this.options});

  final String field;
  final String label;
  final Map<String, String> options;
}

class FilterBar extends StatelessWidget {
  const FilterBar({super.key, required this.filters, required this.values, required this.onChanged});

  final List<ListFilter> filters;
  final Map<String, String> values;
  final ValueChanged<Map<String, String>> onChanged;

  @override
  Widget build(BuildContext context) => Wrap(children: [for (final filter in filters) Chip(label: Text(filter.label))]);
}

class SortMenu extends StatelessWidget {
  const SortMenu({super.key, required this.fields, this.sort, this.order = 'asc', required this.onChanged});

  final Map<String, String> fields;
  final String? sort;
  final String order;
  final void Function(String sort, String order) onChanged;

  @override
  Widget build(BuildContext context) => Icon(AppIcons.sort);
}

class ViewToggle extends StatelessWidget {
  const ViewToggle({super.key, required this.value, required this.onChanged});

  final ListLayout value;
  final ValueChanged<ListLayout> onChanged;

  @override
  Widget build(BuildContext context) => Icon(value == ListLayout.grid ? AppIcons.gridView : AppIcons.listView);
}

class Skeleton extends StatelessWidget {
  const Skeleton({super.key, required this.child});

  final Widget child;

  @override
  Widget build(BuildContext context) => Opacity(opacity: 0.4, child: child);
}

class SkeletonBox extends StatelessWidget {
  const SkeletonBox({super.key, this.width, this.height = 14, this.circle = false});

  final double? width;
  final double height;
  final bool circle;

  @override
  Widget build(BuildContext context) => SizedBox(width: width, height: height);
}

class SkeletonList extends StatelessWidget {
  const SkeletonList({super.key, this.count = 8, this.leading = true});

  final int count;
  final bool leading;

  @override
  Widget build(BuildContext context) => Column(children: [for (var i = 0; i < count; i++) const SkeletonBox()]);
}

class SkeletonCard extends StatelessWidget {
  const SkeletonCard({super.key});

  @override
  Widget build(BuildContext context) => const Skeleton(child: SkeletonBox(height: 120));
}
