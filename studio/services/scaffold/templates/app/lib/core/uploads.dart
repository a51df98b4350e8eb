// Owned by Velmora. Files: choosing and uploading them, the address of a stored file, and the form
// field for a file column (a column stores the path the API gives, /uploads/<name>).
import 'package:file_picker/file_picker.dart';
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';

import 'api_client.dart';
import 'config.dart';
import 'widgets.dart';

/// A file the API stored: `path` is what a column keeps, `url` where it can be fetched.
class UploadedFile {
  const UploadedFile({required this.path, required this.url, required this.name, this.size = 0});

  /// The API's answer to an upload: `{ path, url, name, size }`.
  factory UploadedFile.fromJson(Object? json) {
    final map = json is Map ? json : const {};
    String text(String key) => map[key] == null ? '' : '${map[key]}';
    final size = map['size'];
    return UploadedFile(
      path: text('path'),
      url: text('url'),
      name: text('name'),
      size: size is num ? size.toInt() : int.tryParse(text('size')) ?? 0,
    );
  }

  final String path;
  final String url;
  final String name;

  /// In bytes; 0 when the API gave no number.
  final int size;
}

const Set<String> _imageExtensions = {'jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'heic'};

/// The placeholder-image service whose addresses sample data uses for pictures.
const Set<String> _placeholderImageHosts = {'picsum.photos'};

/// Whether the path (or address) is a picture: by its extension, or because it points at the
/// placeholder-image service of the sample data.
bool isImagePath(String? path) {
  final text = (path ?? '').trim();
  if (text.isEmpty) return false;
  final cut = text.indexOf(RegExp(r'[?#]'));
  final bare = (cut < 0 ? text : text.substring(0, cut)).toLowerCase();
  final dot = bare.lastIndexOf('.');
  if (dot > bare.lastIndexOf('/') && _imageExtensions.contains(bare.substring(dot + 1))) return true;
  final host = (Uri.tryParse(text)?.host ?? '').toLowerCase();
  return _placeholderImageHosts.any((known) => host == known || host.endsWith('.$known'));
}

/// The address to fetch a stored file from: null for no file, a full address as it is, else the
/// path on the API's own origin.
String? fileUrl(String? path) {
  final text = (path ?? '').trim();
  if (text.isEmpty || text == 'null') return null;
  final lower = text.toLowerCase();
  if (lower.startsWith('http://') || lower.startsWith('https://')) return text;
  final origin = apiBaseUrl.replaceFirst(RegExp(r'/api/?$'), '');
  return text.startsWith('/') ? '$origin$text' : '$origin/$text';
}

/// The last part of an address, as the person would read it.
String _nameOf(String url) {
  final last = url.split(RegExp(r'[?#]')).first.split('/').last;
  try {
    return Uri.decodeComponent(last);
  } catch (_) {
    return last; // not valid percent-encoding: shown as it is
  }
}

/// Lets the person choose a file (only pictures when `imagesOnly`) and uploads it to /uploads.
/// Null when they cancel; an [ApiException] when the upload fails.
Future<UploadedFile?> pickAndUpload(WidgetRef ref, {bool imagesOnly = false}) async {
  final picked = await FilePicker.platform.pickFiles(
    type: imagesOnly ? FileType.image : FileType.any,
    withData: true,
  );
  if (picked == null || picked.files.isEmpty) return null;
  final file = picked.files.first;
  final bytes = file.bytes;
  if (bytes == null) throw ApiException('This file could not be read.');
  final answer = await ref.read(apiClientProvider).upload('/uploads', bytes, file.name);
  return UploadedFile.fromJson(answer);
}

/// A form field for a file column: shows the current file (a preview for pictures), uploads a new
/// one and hands back its stored path, or null when the file is removed.
class FileField extends ConsumerStatefulWidget {
  const FileField({
    super.key,
    this.value,
    required this.onChanged,
    this.label = 'File',
    this.imagesOnly = false,
  });

  /// The stored path (or address), or null.
  final String? value;
  final ValueChanged<String?> onChanged;
  final String label;
  final bool imagesOnly;

  @override
  ConsumerState<FileField> createState() => _FileFieldState();
}

class _FileFieldState extends ConsumerState<FileField> {
  bool _uploading = false;

  Future<void> _choose() async {
    setState(() => _uploading = true);
    try {
      final file = await pickAndUpload(ref, imagesOnly: widget.imagesOnly);
      if (file != null) widget.onChanged(file.path);
    } catch (error) {
      if (mounted) showSnack(context, errorMessage(error), error: true);
    } finally {
      if (mounted) setState(() => _uploading = false);
    }
  }

  @override
  Widget build(BuildContext context) {
    final url = fileUrl(widget.value);
    final theme = Theme.of(context);
    final Widget current;
    if (url == null) {
      current = Text(
        widget.imagesOnly ? 'No picture yet' : 'No file yet',
        style: theme.textTheme.bodyMedium?.copyWith(color: theme.colorScheme.onSurfaceVariant),
      );
    } else if (isImagePath(widget.value)) {
      current = ClipRRect(
        borderRadius: BorderRadius.circular(8),
        child: Image.network(
          url,
          width: 96,
          height: 96,
          fit: BoxFit.cover,
          errorBuilder: (context, error, stack) => SizedBox(
            width: 96,
            height: 96,
            child: Icon(AppIcons.brokenImage, color: theme.colorScheme.onSurfaceVariant),
          ),
        ),
      );
    } else {
      final name = _nameOf(url);
      current = Row(children: [
        Icon(AppIcons.checkCircle, size: 20, color: theme.colorScheme.primary),
        const SizedBox(width: 8),
        Expanded(child: Text(name, overflow: TextOverflow.ellipsis)),
      ]);
    }

    return InputDecorator(
      decoration: InputDecoration(labelText: widget.label),
      child: Column(
        crossAxisAlignment: CrossAxisAlignment.start,
        mainAxisSize: MainAxisSize.min,
        children: [
          current,
          const SizedBox(height: 8),
          Wrap(spacing: 8, runSpacing: 4, children: [
            TextButton.icon(
              onPressed: _uploading ? null : _choose,
              icon: _uploading
                  ? const SizedBox(width: 16, height: 16, child: CircularProgressIndicator(strokeWidth: 2))
                  : Icon(AppIcons.upload),
              label: Text(_uploading ? 'Uploading…' : (url == null ? 'Upload' : 'Replace')),
            ),
            if (url != null)
              TextButton.icon(
                onPressed: _uploading ? null : () => widget.onChanged(null),
                icon: Icon(AppIcons.delete),
                label: const Text('Remove'),
              ),
          ]),
        ],
      ),
    );
  }
}
