// Owned by Velmora. Files: picking and uploading them, and showing what a column stores.
import 'package:file_picker/file_picker.dart';
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';

import 'api_client.dart';
import 'config.dart';

class UploadedFile {
  const UploadedFile({required this.path, required this.url, required this.name, this.size = 0});

  final String path;
  final String url;
  final String name;
  final int size;
}

bool isImagePath(String path) => RegExp(r'\.(jpe?g|png|gif|webp|bmp|heic)$').hasMatch(path.toLowerCase());

String? fileUrl(String? path) {
  if (path == null || path.isEmpty || path == 'null') return null;
  if (path.startsWith('http://') || path.startsWith('https://')) return path;
  return '${apiBaseUrl.replaceFirst(RegExp(r'/api$'), '')}$path';
}

Future<UploadedFile?> pickAndUpload(WidgetRef ref, {bool imagesOnly = false}) async {
  final picked = await FilePicker.platform.pickFiles(type: imagesOnly ? FileType.image : FileType.any, withData: true);
  final file = picked?.files.single;
  if (file == null || file.bytes == null) return null;
  final answer = await ref.read(apiClientProvider).upload('/uploads', file.bytes!, file.name) as Map<String, dynamic>;
  return UploadedFile(path: answer['path'] as String, url: answer['url'] as String, name: file.name);
}

class FileField extends ConsumerWidget {
  const FileField({super.key, this.value, required this.onChanged, this.label = 'File', this.imagesOnly = false});

  final String? value;
  final ValueChanged<String?> onChanged;
  final String label;
  final bool imagesOnly;

  @override
  Widget build(BuildContext context, WidgetRef ref) => InputDecorator(
        decoration: InputDecoration(labelText: label),
        child: TextButton(
          onPressed: () async => onChanged((await pickAndUpload(ref, imagesOnly: imagesOnly))?.path),
          child: Text(value ?? 'Remove'),
        ),
      );
}
