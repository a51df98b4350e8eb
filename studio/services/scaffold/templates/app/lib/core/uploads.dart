// Owned by Velmora. Files: picking and uploading them, and showing what a column stores.
// (A first version: the file field follows in a later one.)
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';

import 'config.dart';

class UploadedFile {
  const UploadedFile({required this.path, required this.url, required this.name, this.size = 0});

  final String path;
  final String url;
  final String name;
  final int size;
}

bool isImagePath(String path) =>
    RegExp(r'\.(png|jpe?g|gif|webp|bmp)$', caseSensitive: false).hasMatch(path);

String fileUrl(String path) {
  if (path.startsWith('http://') || path.startsWith('https://')) return path;
  final base = apiBaseUrl.replaceFirst(RegExp(r'/api$'), '');
  return '$base$path';
}

Future<UploadedFile?> pickAndUpload(WidgetRef ref, {bool imagesOnly = false}) async => null;

class FileField extends StatelessWidget {
  const FileField({super.key, this.value, required this.onChanged, this.label = 'File', this.imagesOnly = false});

  final String? value;
  final ValueChanged<String?> onChanged;
  final String label;
  final bool imagesOnly;

  @override
  Widget build(BuildContext context) => InputDecorator(
        decoration: InputDecoration(labelText: label),
        child: Text(value ?? ''),
      );
}
