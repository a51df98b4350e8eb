// Owned by Velmora. Lists for the pages: paged loading, search, swipe actions, selection,
// filters, sorting, rows or grid, and skeleton placeholders. Pages get all of it through
// widgets.dart. Velmora rewrites this file with the app shell.
import 'dart:async';

import 'package:flutter/material.dart';

import 'api_client.dart' show errorMessage;
import 'icons.dart';
import 'widgets.dart' show AppSurface, EmptyView, ErrorView, LoadingView, showConfirmDialog, showSnack;

/// How a [PagedList] brings in more rows: a "Load more" button, by itself while scrolling, or
/// page by page with arrows.
enum Paging { loadMore, infinite, pages }

/// Rows one under another, or cards in a grid.
enum ListLayout { list, grid }

/// Loads one page of rows: [page] counts from 1, [limit] is the page size. The answer is
/// `{ items, total }` or a bare list of rows.
typedef PageFetch = Future<dynamic> Function(int page, int limit);

/// Draws one row of a list.
typedef RowBuilder = Widget Function(BuildContext context, Map<String, dynamic> row);

/// The identity of a row: its `id`, as text, so 7 and "7" are the same row.
String _key(Object? id) => '$id';

/// Lets a page reach into its [PagedList]: the rows shown, reloading, and taking rows out.
class PagedListController extends ChangeNotifier {
  _PagedListState? _list;

  /// The rows loaded so far (with `pages`, the rows of the current page).
  List<Map<String, dynamic>> get items => List.unmodifiable(_list?._rows ?? const <Map<String, dynamic>>[]);

  /// The number of rows the server has for the current query.
  int get total => _list?._total ?? 0;

  /// Loads again: the current page with `pages`, else from page 1. Clears the selection.
  Future<void> refresh() => _list?._refresh() ?? Future<void>.value();

  /// Takes the rows whose `id` is among [ids] out of the list and lowers [total].
  void remove(Iterable<Object?> ids) => _list?._remove(ids);

  void _changed() => notifyListeners();
}

/// The ids of the rows picked by the person. A long press on a row starts a selection; while
/// one is active, taps toggle rows.
class SelectionController extends ChangeNotifier {
  final Set<Object> _ids = <Object>{};

  /// The selected ids.
  Set<Object> get ids => Set<Object>.unmodifiable(_ids);

  int get count => _ids.length;

  /// Whether anything is selected.
  bool get active => _ids.isNotEmpty;

  bool isSelected(Object? id) => id != null && _ids.contains(id);

  void toggle(Object? id) {
    if (id == null) return;
    if (!_ids.remove(id)) _ids.add(id);
    notifyListeners();
  }

  void selectAll(Iterable<Object?> ids) {
    final before = _ids.length;
    for (final id in ids) {
      if (id != null) _ids.add(id);
    }
    if (_ids.length != before) notifyListeners();
  }

  void clear() {
    if (_ids.isEmpty) return;
    _ids.clear();
    notifyListeners();
  }

  void _forget(Set<String> keys) {
    final before = _ids.length;
    _ids.removeWhere((id) => keys.contains(_key(id)));
    if (_ids.length != before) notifyListeners();
  }
}

/// Tells the rows of a list (a [SwipeTile] in particular) how to leave it.
class _ListScope extends InheritedWidget {
  const _ListScope({required this.remove, required super.child});

  final void Function(Iterable<Object?> ids) remove;

  static _ListScope? maybeOf(BuildContext context) => context.getInheritedWidgetOfExactType<_ListScope>();

  @override
  bool updateShouldNotify(_ListScope oldWidget) => false;
}

/// A list that loads its rows a page at a time from [fetch], with pull to refresh, an empty
/// state, errors with "Try again", and optional selection and grid layout.
///
/// [query] holds every other part of the request (search text, filters, sort) as one text: when
/// it changes, the list starts again from page 1.
class PagedList extends StatefulWidget {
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
    this.gridItemHeight = 220,
    this.controller,
    this.selection,
    this.emptyMessage = 'Nothing here yet.',
    this.emptyIcon = AppIcons.inbox,
    this.padding = const EdgeInsets.only(bottom: 88),
  });

  final PageFetch fetch;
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
  final IconData emptyIcon;
  final EdgeInsetsGeometry padding;

  @override
  State<PagedList> createState() => _PagedListState();
}

class _PagedListState extends State<PagedList> {
  final ScrollController _scroll = ScrollController();
  final List<Map<String, dynamic>> _rows = <Map<String, dynamic>>[];
  int _total = 0;

  /// With `pages` the page shown; otherwise the last page loaded.
  int _page = 0;

  /// Goes up whenever the list starts over (refresh, new query, page jump): answers of an older
  /// generation are thrown away.
  int _generation = 0;
  bool _loading = false;
  bool _restarting = false;
  bool _loadedOnce = false;
  Object? _error;

  /// The load that failed, so that "Try again" repeats exactly it.
  int _failedPage = 1;
  bool _failedOver = true;
  Completer<void>? _settled;

  bool get _paged => widget.paging == Paging.pages;
  bool get _hasMore => !_paged && _rows.length < _total;
  int get _pageCount {
    final count = (_total + widget.pageSize - 1) ~/ widget.pageSize;
    return count < 1 ? 1 : count;
  }

  @override
  void initState() {
    super.initState();
    widget.controller?._list = this;
    _scroll.addListener(_onScroll);
    _start(1, over: true);
  }

  @override
  void didUpdateWidget(PagedList oldWidget) {
    super.didUpdateWidget(oldWidget);
    if (oldWidget.controller != widget.controller) {
      if (oldWidget.controller?._list == this) oldWidget.controller?._list = null;
      widget.controller?._list = this;
    }
    if (oldWidget.query != widget.query ||
        oldWidget.paging != widget.paging ||
        oldWidget.pageSize != widget.pageSize) {
      _start(1, over: true);
      WidgetsBinding.instance.addPostFrameCallback((_) {
        if (mounted && _scroll.hasClients) _scroll.jumpTo(0);
      });
    }
  }

  @override
  void dispose() {
    if (widget.controller?._list == this) widget.controller?._list = null;
    _scroll.dispose();
    _settled?.complete();
    super.dispose();
  }

  /// Starts loading [page]. [over] starts a new generation: the rows shown are replaced by the
  /// answer instead of added to. Called from initState, from didUpdateWidget or inside setState.
  Future<void> _start(int page, {required bool over}) {
    if (over) {
      _generation++;
    } else if (_loading) {
      return _settled?.future ?? Future<void>.value();
    }
    _loading = true;
    _restarting = over;
    _error = null;
    final settled = _settled ?? Completer<void>();
    _settled = settled;
    _fetch(page, _generation, over);
    return settled.future;
  }

  Future<void> _fetch(int page, int generation, bool over) async {
    Object? answer;
    Object? failure;
    try {
      answer = await widget.fetch(page, widget.pageSize);
    } catch (error) {
      failure = error;
    }
    if (!mounted || generation != _generation) return;
    if (failure != null) {
      setState(() {
        _loading = false;
        _restarting = false;
        _error = failure;
        _failedPage = page;
        _failedOver = over;
      });
      _settle();
      return;
    }

    final items = <Map<String, dynamic>>[];
    final raw = answer is Map ? answer['items'] : answer;
    if (raw is List) {
      for (final row in raw) {
        if (row is Map) items.add(Map<String, dynamic>.from(row));
      }
    }
    if (_paged && items.isEmpty && page > 1) {
      // The page was emptied by deletes elsewhere: show the one before it.
      setState(() {
        _start(page - 1, over: true);
      });
      return;
    }
    final total = answer is Map ? answer['total'] : null;
    setState(() {
      if (over || _paged) _rows.clear();
      _rows.addAll(items);
      _page = page;
      if (total is num) {
        _total = total.toInt();
      } else if (total is String && int.tryParse(total) != null) {
        _total = int.parse(total);
      } else {
        // A bare list: the rows are all there is.
        _total = _paged ? items.length : _rows.length;
      }
      if (_total < _rows.length) _total = _rows.length;
      _loading = false;
      _restarting = false;
      _loadedOnce = true;
    });
    widget.controller?._changed();
    _settle();
    if (widget.paging == Paging.infinite) {
      WidgetsBinding.instance.addPostFrameCallback((_) => _onScroll());
    }
  }

  void _settle() {
    final settled = _settled;
    _settled = null;
    settled?.complete();
  }

  /// Infinite paging: the next page once less than 500 pixels remain below the view, and
  /// again after each page while the rows do not fill the view.
  void _onScroll() {
    if (!mounted || widget.paging != Paging.infinite) return;
    if (!_hasMore || _loading || _error != null || !_scroll.hasClients) return;
    if (_scroll.position.extentAfter < 500) {
      setState(() {
        _start(_page + 1, over: false);
      });
    }
  }

  Future<void> _refresh() {
    widget.selection?.clear();
    late Future<void> done;
    setState(() {
      done = _start(_paged && _page > 0 ? _page : 1, over: true);
    });
    return done;
  }

  /// Repeats the load that failed: the first page when nothing was loaded yet, the current page
  /// with `pages`, the next page otherwise.
  void _retry() {
    setState(() {
      _start(_failedPage, over: _failedOver);
    });
  }

  void _loadMore() {
    setState(() {
      _start(_page + 1, over: false);
    });
  }

  void _goTo(int page) {
    setState(() {
      _start(page, over: true);
    });
    if (_scroll.hasClients) _scroll.jumpTo(0);
  }

  void _remove(Iterable<Object?> ids) {
    final keys = ids.map(_key).toSet();
    if (keys.isEmpty || !mounted) return;
    final before = _rows.length;
    setState(() {
      _rows.removeWhere((row) => keys.contains(_key(row['id'])));
      _total -= before - _rows.length;
      if (_total < _rows.length) _total = _rows.length;
      if (_paged && _rows.isEmpty && _total > 0) {
        // The page is empty now: load it again (or the one before it).
        _start(_page < 1 ? 1 : _page, over: true);
      }
    });
    widget.selection?._forget(keys);
    widget.controller?._changed();
  }

  @override
  Widget build(BuildContext context) {
    return _ListScope(remove: _remove, child: _body(context));
  }

  Widget _body(BuildContext context) {
    if (_rows.isEmpty && _loading) {
      return widget.skeleton ? _skeleton() : const LoadingView();
    }
    if (_rows.isEmpty && _error != null) {
      return ErrorView(message: errorMessage(_error!), onRetry: _retry);
    }
    if (_rows.isEmpty) {
      final empty = EmptyView(message: widget.emptyMessage, icon: widget.emptyIcon);
      if (!widget.refreshable) return empty;
      // Still scrollable, so that pulling down refreshes an empty list too.
      return RefreshIndicator(
        onRefresh: _refresh,
        child: LayoutBuilder(
          builder: (context, constraints) => ListView(
            physics: const AlwaysScrollableScrollPhysics(),
            children: [SizedBox(height: constraints.maxHeight, child: empty)],
          ),
        ),
      );
    }

    final padding = widget.padding.resolve(Directionality.of(context));
    final grid = widget.layout == ListLayout.grid;
    final Widget rows;
    if (grid) {
      final builder = widget.gridItemBuilder ?? widget.itemBuilder;
      rows = SliverPadding(
        padding: EdgeInsets.fromLTRB(padding.left + 12, padding.top + 12, padding.right + 12, 12),
        sliver: SliverGrid(
          gridDelegate: SliverGridDelegateWithMaxCrossAxisExtent(
            maxCrossAxisExtent: 360,
            mainAxisExtent: widget.gridItemHeight,
            mainAxisSpacing: 12,
            crossAxisSpacing: 12,
          ),
          delegate: SliverChildBuilderDelegate(
            (context, index) => _row(context, _rows[index], builder),
            childCount: _rows.length,
          ),
        ),
      );
    } else {
      rows = SliverPadding(
        padding: EdgeInsets.fromLTRB(padding.left, padding.top, padding.right, 0),
        sliver: SliverList(
          delegate: SliverChildBuilderDelegate(
            (context, index) => _row(context, _rows[index], widget.itemBuilder),
            childCount: _rows.length,
          ),
        ),
      );
    }

    Widget list = CustomScrollView(
      controller: _scroll,
      physics: const AlwaysScrollableScrollPhysics(),
      slivers: [
        if (_restarting && _loading) const SliverToBoxAdapter(child: LinearProgressIndicator(minHeight: 2)),
        rows,
        SliverPadding(
          padding: EdgeInsets.fromLTRB(padding.left, 0, padding.right, padding.bottom),
          sliver: SliverToBoxAdapter(child: _footer(context)),
        ),
      ],
    );
    if (widget.refreshable) list = RefreshIndicator(onRefresh: _refresh, child: list);
    return list;
  }

  Widget _row(BuildContext context, Map<String, dynamic> row, RowBuilder builder) {
    final item = builder(context, row);
    final selection = widget.selection;
    final id = row['id'];
    if (selection == null || id == null) return item;
    return _SelectableRow(selection: selection, id: id as Object, child: item);
  }

  Widget _skeleton() {
    if (widget.layout == ListLayout.grid) {
      return GridView.builder(
        physics: const NeverScrollableScrollPhysics(),
        padding: const EdgeInsets.all(12),
        gridDelegate: SliverGridDelegateWithMaxCrossAxisExtent(
          maxCrossAxisExtent: 360,
          mainAxisExtent: widget.gridItemHeight,
          mainAxisSpacing: 12,
          crossAxisSpacing: 12,
        ),
        itemCount: 6,
        itemBuilder: (context, index) => const SkeletonCard(),
      );
    }
    return const SkeletonList();
  }

  Widget _footer(BuildContext context) {
    final theme = Theme.of(context);
    final muted = theme.textTheme.bodySmall?.copyWith(color: theme.colorScheme.onSurfaceVariant);
    final error = _error;
    final children = <Widget>[];
    switch (widget.paging) {
      case Paging.loadMore:
        children.add(Text('Showing ${_rows.length} of $_total', style: muted));
        if (_hasMore && error == null) {
          children.add(const SizedBox(height: 8));
          children.add(_loading && !_restarting
              ? const _Spinner()
              : OutlinedButton(
                  onPressed: _loading ? null : _loadMore,
                  child: const Text('Load more'),
                ));
        }
        break;
      case Paging.infinite:
        if (_loading && !_restarting) {
          children.add(const _Spinner());
        } else if (!_hasMore && error == null) {
          children.add(Text('All $_total shown', style: muted));
        }
        break;
      case Paging.pages:
        children.add(Row(
          mainAxisAlignment: MainAxisAlignment.center,
          children: [
            IconButton(
              icon: const Icon(AppIcons.chevronLeft),
              tooltip: 'Previous page',
              onPressed: _loading || _page <= 1 ? null : () => _goTo(_page - 1),
            ),
            Padding(
              padding: const EdgeInsets.symmetric(horizontal: 12),
              child: Text('Page $_page of $_pageCount', style: muted),
            ),
            IconButton(
              icon: const Icon(AppIcons.chevronRight),
              tooltip: 'Next page',
              onPressed: _loading || _page >= _pageCount ? null : () => _goTo(_page + 1),
            ),
          ],
        ));
        break;
    }
    if (error != null) {
      children.add(const SizedBox(height: 8));
      children.add(Wrap(
        alignment: WrapAlignment.center,
        crossAxisAlignment: WrapCrossAlignment.center,
        spacing: 8,
        children: [
          Text(errorMessage(error), style: theme.textTheme.bodyMedium?.copyWith(color: theme.colorScheme.error)),
          TextButton(onPressed: _retry, child: const Text('Try again')),
        ],
      ));
    }
    return Padding(
      padding: const EdgeInsets.symmetric(vertical: 16),
      child: Column(mainAxisSize: MainAxisSize.min, children: children),
    );
  }
}

class _Spinner extends StatelessWidget {
  const _Spinner();

  @override
  Widget build(BuildContext context) {
    return const SizedBox(width: 24, height: 24, child: CircularProgressIndicator(strokeWidth: 2.5));
  }
}

/// A row that takes part in a selection: a long press starts one, and while one is active a tap
/// toggles the row instead of opening it.
class _SelectableRow extends StatelessWidget {
  const _SelectableRow({required this.selection, required this.id, required this.child});

  final SelectionController selection;
  final Object id;
  final Widget child;

  @override
  Widget build(BuildContext context) {
    final scheme = Theme.of(context).colorScheme;
    return ListenableBuilder(
      listenable: selection,
      builder: (context, _) {
        final selected = selection.isSelected(id);
        Widget row = child;
        if (selection.active) {
          row = InkWell(onTap: () => selection.toggle(id), child: AbsorbPointer(child: row));
        }
        return GestureDetector(
          onLongPress: selection.active ? null : () => selection.toggle(id),
          child: Stack(
            children: [
              AnimatedContainer(
                duration: const Duration(milliseconds: 150),
                color: selected ? scheme.primaryContainer.withAlpha(140) : Colors.transparent,
                child: row,
              ),
              if (selected)
                Positioned(
                  top: 0,
                  bottom: 0,
                  right: 12,
                  child: IgnorePointer(child: Center(child: Icon(AppIcons.checkCircle, color: scheme.primary))),
                ),
            ],
          ),
        );
      },
    );
  }
}

/// A search box that reports the trimmed text once typing has paused for 350 ms.
class ListSearchField extends StatefulWidget {
  const ListSearchField({super.key, required this.onChanged, this.hint = 'Search', this.initialValue = ''});

  final ValueChanged<String> onChanged;
  final String hint;
  final String initialValue;

  @override
  State<ListSearchField> createState() => _ListSearchFieldState();
}

class _ListSearchFieldState extends State<ListSearchField> {
  static const Duration _pause = Duration(milliseconds: 350);

  late final TextEditingController _text = TextEditingController(text: widget.initialValue);
  late String _reported = widget.initialValue.trim();
  Timer? _timer;

  @override
  void dispose() {
    _timer?.cancel();
    _text.dispose();
    super.dispose();
  }

  void _report() {
    _timer?.cancel();
    final value = _text.text.trim();
    if (value == _reported) return;
    _reported = value;
    widget.onChanged(value);
  }

  void _typed(String _) {
    setState(() {});
    _timer?.cancel();
    _timer = Timer(_pause, _report);
  }

  void _clear() {
    _text.clear();
    setState(() {});
    _report();
  }

  @override
  Widget build(BuildContext context) {
    return TextField(
      controller: _text,
      onChanged: _typed,
      onSubmitted: (_) => _report(),
      textInputAction: TextInputAction.search,
      decoration: InputDecoration(
        hintText: widget.hint,
        isDense: true,
        prefixIcon: const Icon(AppIcons.search),
        suffixIcon: _text.text.isEmpty
            ? null
            : IconButton(icon: const Icon(AppIcons.close), tooltip: 'Clear', onPressed: _clear),
      ),
    );
  }
}

/// A row with swipe actions: towards the start deletes (after confirming), towards the end
/// edits. A row deleted this way leaves its [PagedList] by itself.
class SwipeTile extends StatefulWidget {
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

  /// Deletes the row; returns whether it was deleted.
  final Future<bool> Function()? onDelete;
  final VoidCallback? onEdit;
  final String confirmTitle;
  final String confirmMessage;

  @override
  State<SwipeTile> createState() => _SwipeTileState();
}

class _SwipeTileState extends State<SwipeTile> {
  bool _gone = false;

  Future<bool> _confirm(DismissDirection direction) async {
    if (direction == DismissDirection.startToEnd) {
      widget.onEdit?.call();
      return false;
    }
    final onDelete = widget.onDelete;
    if (onDelete == null) return false;
    final confirmed = await showConfirmDialog(context, title: widget.confirmTitle, message: widget.confirmMessage);
    if (!confirmed) return false;
    try {
      return await onDelete();
    } catch (error) {
      if (mounted) showSnack(context, errorMessage(error), error: true);
      return false;
    }
  }

  void _dismissed(DismissDirection direction) {
    setState(() => _gone = true);
    _ListScope.maybeOf(context)?.remove([widget.id]);
  }

  Widget _action(Color background, Color foreground, IconData icon, AlignmentGeometry alignment) {
    return Container(
      color: background,
      alignment: alignment,
      padding: const EdgeInsets.symmetric(horizontal: 24),
      child: Icon(icon, color: foreground),
    );
  }

  @override
  Widget build(BuildContext context) {
    if (_gone) return const SizedBox.shrink();
    final canDelete = widget.onDelete != null;
    final canEdit = widget.onEdit != null;
    if (!canDelete && !canEdit) return widget.child;
    final scheme = Theme.of(context).colorScheme;
    final edit = _action(scheme.primary, scheme.onPrimary, AppIcons.edit, AlignmentDirectional.centerStart);
    final delete = _action(scheme.error, scheme.onError, AppIcons.delete, AlignmentDirectional.centerEnd);
    return Dismissible(
      key: ValueKey<String>('swipe-${_key(widget.id)}'),
      direction: canDelete && canEdit
          ? DismissDirection.horizontal
          : canDelete
              ? DismissDirection.endToStart
              : DismissDirection.startToEnd,
      background: canEdit ? edit : delete,
      secondaryBackground: canEdit && canDelete ? delete : null,
      confirmDismiss: _confirm,
      onDismissed: _dismissed,
      child: widget.child,
    );
  }
}

/// The bar shown while rows are selected: the count, "Select all" and the page's actions.
class SelectionBar extends StatelessWidget {
  const SelectionBar({super.key, required this.controller, this.onSelectAll, this.actions});

  final SelectionController controller;
  final VoidCallback? onSelectAll;

  /// What the page offers for the selected rows (delete, export, …).
  final List<Widget>? actions;

  @override
  Widget build(BuildContext context) {
    return ListenableBuilder(
      listenable: controller,
      builder: (context, _) {
        if (!controller.active) return const SizedBox.shrink();
        final scheme = Theme.of(context).colorScheme;
        return Material(
          color: scheme.secondaryContainer,
          child: Padding(
            padding: const EdgeInsets.symmetric(horizontal: 4, vertical: 4),
            child: Row(
              children: [
                IconButton(icon: const Icon(AppIcons.close), tooltip: 'Clear selection', onPressed: controller.clear),
                Expanded(
                  child: Text(
                    '${controller.count} selected',
                    style: Theme.of(context).textTheme.titleSmall?.copyWith(color: scheme.onSecondaryContainer),
                  ),
                ),
                TextButton(onPressed: onSelectAll, child: const Text('Select all')),
                ...?actions,
              ],
            ),
          ),
        );
      },
    );
  }
}

/// One filter of a [FilterBar]: the query key it sets, its label, and its options (the value
/// sent → the label shown).
class ListFilter {
  const ListFilter({required this.field, required this.label, required this.options});

  final String field;
  final String label;
  final Map<String, String> options;
}

/// A row of filter chips. A filter missing from [values] means any value; "Clear" drops them
/// all.
class FilterBar extends StatelessWidget {
  const FilterBar({super.key, required this.filters, required this.values, required this.onChanged});

  final List<ListFilter> filters;
  final Map<String, String> values;
  final ValueChanged<Map<String, String>> onChanged;

  static const String _any = '\u0000any';

  void _pick(ListFilter filter, String value) {
    final next = Map<String, String>.of(values);
    if (value == _any) {
      next.remove(filter.field);
    } else {
      next[filter.field] = value;
    }
    onChanged(next);
  }

  void _clear() {
    final next = Map<String, String>.of(values);
    for (final filter in filters) {
      next.remove(filter.field);
    }
    onChanged(next);
  }

  @override
  Widget build(BuildContext context) {
    final scheme = Theme.of(context).colorScheme;
    final anySet = filters.any((filter) => values.containsKey(filter.field));
    return SingleChildScrollView(
      scrollDirection: Axis.horizontal,
      padding: const EdgeInsets.symmetric(horizontal: 12, vertical: 4),
      child: Row(
        children: [
          for (final filter in filters)
            Padding(
              padding: const EdgeInsets.only(right: 8),
              child: PopupMenuButton<String>(
                tooltip: filter.label,
                onSelected: (value) => _pick(filter, value),
                itemBuilder: (context) => [
                  PopupMenuItem<String>(
                    value: _any,
                    child: _Choice(label: 'Any', chosen: !values.containsKey(filter.field)),
                  ),
                  for (final option in filter.options.entries)
                    PopupMenuItem<String>(
                      value: option.key,
                      child: _Choice(label: option.value, chosen: values[filter.field] == option.key),
                    ),
                ],
                child: Chip(
                  avatar: values.containsKey(filter.field) ? const Icon(AppIcons.check, size: 18) : null,
                  label: Text(
                    values.containsKey(filter.field)
                        ? '${filter.label}: ${filter.options[values[filter.field]] ?? values[filter.field]}'
                        : filter.label,
                  ),
                  backgroundColor: values.containsKey(filter.field) ? scheme.secondaryContainer : null,
                ),
              ),
            ),
          if (anySet) ActionChip(label: const Text('Clear'), avatar: const Icon(AppIcons.close, size: 18), onPressed: _clear),
        ],
      ),
    );
  }
}

class _Choice extends StatelessWidget {
  const _Choice({required this.label, required this.chosen});

  final String label;
  final bool chosen;

  @override
  Widget build(BuildContext context) {
    return Row(
      mainAxisSize: MainAxisSize.min,
      children: [
        SizedBox(width: 28, child: chosen ? const Icon(AppIcons.check, size: 18) : null),
        Flexible(child: Text(label)),
      ],
    );
  }
}

/// Picks the column to sort by; picking the current column again flips between `asc` and
/// `desc`.
class SortMenu extends StatelessWidget {
  const SortMenu({super.key, required this.fields, this.sort, this.order = 'asc', required this.onChanged});

  /// Column → label.
  final Map<String, String> fields;
  final String? sort;
  final String order;
  final void Function(String sort, String order) onChanged;

  @override
  Widget build(BuildContext context) {
    return PopupMenuButton<String>(
      icon: const Icon(AppIcons.sort),
      tooltip: 'Sort',
      onSelected: (column) {
        if (column == sort) {
          onChanged(column, order == 'asc' ? 'desc' : 'asc');
        } else {
          onChanged(column, 'asc');
        }
      },
      itemBuilder: (context) => [
        for (final field in fields.entries)
          PopupMenuItem<String>(
            value: field.key,
            child: Row(
              mainAxisSize: MainAxisSize.min,
              children: [
                SizedBox(
                  width: 28,
                  child: field.key == sort
                      ? Icon(order == 'desc' ? AppIcons.arrowDown : AppIcons.arrowUp, size: 18)
                      : null,
                ),
                Flexible(child: Text(field.value)),
              ],
            ),
          ),
      ],
    );
  }
}

/// Switches a list between rows and a grid.
class ViewToggle extends StatelessWidget {
  const ViewToggle({super.key, required this.value, required this.onChanged});

  final ListLayout value;
  final ValueChanged<ListLayout> onChanged;

  @override
  Widget build(BuildContext context) {
    return Row(
      mainAxisSize: MainAxisSize.min,
      children: [
        IconButton(
          icon: const Icon(AppIcons.listView),
          tooltip: 'Rows',
          isSelected: value == ListLayout.list,
          onPressed: () => onChanged(ListLayout.list),
        ),
        IconButton(
          icon: const Icon(AppIcons.gridView),
          tooltip: 'Grid',
          isSelected: value == ListLayout.grid,
          onPressed: () => onChanged(ListLayout.grid),
        ),
      ],
    );
  }
}

/// Makes the placeholder boxes in [child] shimmer, in a 1.4 s loop. Devices that ask for less
/// motion get still placeholders.
class Skeleton extends StatefulWidget {
  const Skeleton({super.key, required this.child});

  final Widget child;

  @override
  State<Skeleton> createState() => _SkeletonState();
}

class _SkeletonState extends State<Skeleton> with SingleTickerProviderStateMixin {
  late final AnimationController _shimmer = AnimationController(
    vsync: this,
    duration: const Duration(milliseconds: 1400),
  );
  bool _still = false;

  @override
  void didChangeDependencies() {
    super.didChangeDependencies();
    _still = MediaQuery.disableAnimationsOf(context);
    if (_still) {
      _shimmer.stop();
    } else if (!_shimmer.isAnimating) {
      _shimmer.repeat();
    }
  }

  @override
  void dispose() {
    _shimmer.dispose();
    super.dispose();
  }

  @override
  Widget build(BuildContext context) {
    final child = ExcludeSemantics(child: widget.child);
    if (_still) return child;
    final scheme = Theme.of(context).colorScheme;
    final base = scheme.surfaceContainerHighest;
    final shine = Color.lerp(base, scheme.surface, 0.7) ?? base;
    return AnimatedBuilder(
      animation: _shimmer,
      child: child,
      builder: (context, child) {
        final t = _shimmer.value;
        return ShaderMask(
          blendMode: BlendMode.srcATop,
          shaderCallback: (bounds) => LinearGradient(
            begin: Alignment(-3 + 4 * t, -0.3),
            end: Alignment(-1 + 4 * t, 0.3),
            colors: [base, shine, base],
            stops: const [0.3, 0.5, 0.7],
          ).createShader(bounds),
          child: child,
        );
      },
    );
  }
}

/// A placeholder block of text or an image: [width] (all there is when not given), [height],
/// round when [circle].
class SkeletonBox extends StatelessWidget {
  const SkeletonBox({super.key, this.width, this.height = 14, this.circle = false});

  final double? width;
  final double height;
  final bool circle;

  @override
  Widget build(BuildContext context) {
    final color = Theme.of(context).colorScheme.surfaceContainerHighest;
    return Container(
      width: circle ? width ?? height : width ?? double.infinity,
      height: height,
      decoration: BoxDecoration(
        color: color,
        shape: circle ? BoxShape.circle : BoxShape.rectangle,
        borderRadius: circle ? null : BorderRadius.circular(6),
      ),
    );
  }
}

/// Placeholder rows while a list loads: [count] rows, each with a round [leading] image.
class SkeletonList extends StatelessWidget {
  const SkeletonList({super.key, this.count = 8, this.leading = true});

  final int count;
  final bool leading;

  @override
  Widget build(BuildContext context) {
    return ClipRect(
      child: SingleChildScrollView(
        physics: const NeverScrollableScrollPhysics(),
        child: Skeleton(
          child: Column(
            mainAxisSize: MainAxisSize.min,
            children: [
              for (var i = 0; i < count; i++)
                Padding(
                  padding: const EdgeInsets.symmetric(horizontal: 16, vertical: 12),
                  child: Row(
                    children: [
                      if (leading) ...[
                        const SkeletonBox(width: 40, height: 40, circle: true),
                        const SizedBox(width: 16),
                      ],
                      Expanded(
                        child: Column(
                          crossAxisAlignment: CrossAxisAlignment.start,
                          children: [
                            FractionallySizedBox(widthFactor: i.isEven ? 0.7 : 0.55, child: const SkeletonBox()),
                            const SizedBox(height: 8),
                            const SkeletonBox(width: 120, height: 12),
                          ],
                        ),
                      ),
                    ],
                  ),
                ),
            ],
          ),
        ),
      ),
    );
  }
}

/// A placeholder card for grids while they load.
class SkeletonCard extends StatelessWidget {
  const SkeletonCard({super.key});

  @override
  Widget build(BuildContext context) {
    return const AppSurface(
      child: Skeleton(
        child: Column(
          crossAxisAlignment: CrossAxisAlignment.start,
          children: [
            Expanded(child: SkeletonBox(height: double.infinity)),
            SizedBox(height: 12),
            SkeletonBox(),
            SizedBox(height: 8),
            SkeletonBox(width: 96, height: 12),
          ],
        ),
      ),
    );
  }
}
