// Owned by Velmora. The pages every app has: the splash while the session is checked, the welcome
// page of an app without pages, "not allowed", "not found", and the person's own account pages.
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';

import 'api_client.dart';
import 'auth/auth_controller.dart';
import 'auth/auth_options.dart';
import 'format.dart';
import 'theme.dart' show themeSwitch;
import 'uploads.dart';
import 'widgets.dart';

/// Shown while the saved session is checked at start.
class SplashPage extends StatelessWidget {
  const SplashPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) {
    return Scaffold(
      body: Center(
        child: Column(mainAxisSize: MainAxisSize.min, children: [
          AppLogo(size: 72),
          const SizedBox(height: 32),
          const SizedBox(width: 28, height: 28, child: CircularProgressIndicator(strokeWidth: 3)),
        ]),
      ),
    );
  }
}

/// The home page of an app that has no pages yet.
class WelcomePage extends StatelessWidget {
  const WelcomePage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    return AppScaffold(
      title: appTitle,
      body: Center(
        child: Padding(
          padding: const EdgeInsets.all(24),
          child: Column(mainAxisSize: MainAxisSize.min, children: [
            AppLogo(size: 72),
            const SizedBox(height: 24),
            Text(
              'No pages yet. Generate them in Velmora.',
              textAlign: TextAlign.center,
              style: theme.textTheme.titleMedium,
            ),
          ]),
        ),
      ),
    );
  }
}

/// Shown instead of a page that the signed-in person's role may not open.
class ForbiddenPage extends ConsumerWidget {
  const ForbiddenPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    return _NoticePage(
      icon: AppIcons.lock,
      message: 'Your account cannot open this page.',
      actions: [
        if (context.canPop()) OutlinedButton(onPressed: () => context.pop(), child: const Text('Go back')),
        FilledButton(
          onPressed: () => ref.read(authProvider.notifier).logout(),
          child: const Text('Sign in as someone else'),
        ),
      ],
    );
  }
}

/// Shown for an address the app does not have.
class NotFoundPage extends StatelessWidget {
  const NotFoundPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) {
    return _NoticePage(
      icon: AppIcons.search,
      message: 'Page not found',
      actions: [FilledButton(onPressed: () => context.go('/'), child: const Text('Go home'))],
    );
  }
}

/// A full-screen notice with an icon, one line and its buttons.
class _NoticePage extends StatelessWidget {
  const _NoticePage({required this.icon, required this.message, required this.actions});

  final IconData icon;
  final String message;
  final List<Widget> actions;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    return Scaffold(
      body: SafeArea(
        child: Center(
          child: SingleChildScrollView(
            padding: const EdgeInsets.all(24),
            child: Column(mainAxisSize: MainAxisSize.min, children: [
              Icon(icon, size: 48, color: theme.colorScheme.primary),
              const SizedBox(height: 16),
              Text(message, textAlign: TextAlign.center, style: theme.textTheme.titleLarge),
              const SizedBox(height: 24),
              Wrap(spacing: 12, runSpacing: 12, alignment: WrapAlignment.center, children: actions),
            ]),
          ),
        ),
      ),
    );
  }
}

// Account ------------------------------------------------------------------------------------------

/// A value of the user object as text ('' for null).
String _text(Object? value) => value == null ? '' : '$value'.trim();

/// Keys of the user object that the account page shows in their own places, or never.
const Set<String> _ownKeys = {'id', 'name', 'email', 'role', 'photo', 'username', 'phone'};

/// A column name as a label: created_at → Created at, homeTown → Home town.
String _labelOf(String key) {
  final words = key
      .replaceAllMapped(RegExp(r'([a-z0-9])([A-Z])'), (m) => '${m[1]} ${m[2]}')
      .replaceAll(RegExp(r'[_.\-]+'), ' ')
      .trim()
      .toLowerCase();
  return words.isEmpty ? key : words[0].toUpperCase() + words.substring(1);
}

/// The details of the account besides name, email, role and photo, as label and text.
List<MapEntry<String, String>> _detailsOf(Map<String, dynamic> user) {
  final details = <MapEntry<String, String>>[
    if (_text(user['username']).isNotEmpty) MapEntry(authFieldLabel('username'), _text(user['username'])),
    if (_text(user['phone']).isNotEmpty) MapEntry(authFieldLabel('phone'), _text(user['phone'])),
  ];
  for (final entry in user.entries) {
    final key = entry.key;
    final value = entry.value;
    if (_ownKeys.contains(key) || key.toLowerCase().contains('password')) continue;
    if (value == null || value is Map || value is List) continue;
    var shown = _text(value);
    if (shown.isEmpty) continue;
    if (RegExp(r'^\d{4}-\d{2}-\d{2}T').hasMatch(shown)) shown = formatDateTime(shown);
    details.add(MapEntry(_labelOf(key), shown));
  }
  return details;
}

/// The person's picture, or the first letter of their name on the brand colour.
class _Avatar extends StatelessWidget {
  const _Avatar({required this.url, required this.name, this.radius = 32});

  final String? url;
  final String name;
  final double radius;

  @override
  Widget build(BuildContext context) {
    final scheme = Theme.of(context).colorScheme;
    final initial = name.isEmpty ? '?' : name.characters.first.toUpperCase();
    final letter = Text(
      initial,
      style: TextStyle(fontSize: radius * 0.8, fontWeight: FontWeight.w600, color: scheme.onPrimaryContainer),
    );
    final address = url;
    if (address == null) {
      return CircleAvatar(radius: radius, backgroundColor: scheme.primaryContainer, child: letter);
    }
    return CircleAvatar(
      radius: radius,
      backgroundColor: scheme.primaryContainer,
      child: ClipOval(
        child: Image.network(
          address,
          width: radius * 2,
          height: radius * 2,
          fit: BoxFit.cover,
          errorBuilder: (context, error, stack) => Center(child: letter),
        ),
      ),
    );
  }
}

/// A heading above a group of settings.
class _SectionTitle extends StatelessWidget {
  const _SectionTitle(this.title);

  final String title;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    return Padding(
      padding: const EdgeInsets.fromLTRB(4, 24, 4, 8),
      child: Text(
        title,
        style: theme.textTheme.titleSmall?.copyWith(color: theme.colorScheme.primary, fontWeight: FontWeight.w700),
      ),
    );
  }
}

/// Centres a page's content at a readable width.
class _Column extends StatelessWidget {
  const _Column({required this.children});

  final List<Widget> children;

  @override
  Widget build(BuildContext context) {
    return ListView(
      padding: const EdgeInsets.fromLTRB(16, 16, 16, 32),
      children: [
        Center(
          child: ConstrainedBox(
            constraints: const BoxConstraints(maxWidth: 640),
            child: Column(crossAxisAlignment: CrossAxisAlignment.stretch, children: children),
          ),
        ),
      ],
    );
  }
}

/// /account: who is signed in, and what they can change.
class AppAccountPage extends ConsumerWidget {
  const AppAccountPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    final user = ref.watch(authProvider).user;
    if (user == null) return AppScaffold(title: 'Account', body: LoadingView());

    final theme = Theme.of(context);
    final name = _text(user['name']);
    final email = _text(user['email']);
    final role = _text(user['role']);
    final shownName = name.isNotEmpty ? name : email;
    final details = _detailsOf(user);

    return AppScaffold(
      title: 'Account',
      body: _Column(children: [
        const _SectionTitle('Profile'),
        AppSurface(
          child: Column(crossAxisAlignment: CrossAxisAlignment.stretch, children: [
            Row(children: [
              _Avatar(url: fileUrl(_text(user['photo'])), name: shownName),
              const SizedBox(width: 16),
              Expanded(
                child: Column(crossAxisAlignment: CrossAxisAlignment.start, children: [
                  Text(shownName, style: theme.textTheme.titleLarge, overflow: TextOverflow.ellipsis),
                  if (name.isNotEmpty && email.isNotEmpty && email != name)
                    Text(
                      email,
                      style: theme.textTheme.bodyMedium?.copyWith(color: theme.colorScheme.onSurfaceVariant),
                      overflow: TextOverflow.ellipsis,
                    ),
                  if (role.isNotEmpty)
                    Padding(
                      padding: const EdgeInsets.only(top: 8),
                      child: Chip(label: Text(role), visualDensity: VisualDensity.compact),
                    ),
                ]),
              ),
            ]),
            if (details.isNotEmpty) ...[
              const SizedBox(height: 12),
              const Divider(),
              for (final detail in details)
                ListTile(
                  contentPadding: EdgeInsets.zero,
                  dense: true,
                  title: Text(detail.key),
                  subtitle: Text(detail.value),
                ),
            ],
          ]),
        ),
        const _SectionTitle('Security'),
        AppSurface(
          padding: const EdgeInsets.symmetric(vertical: 4),
          child: Column(children: [
            ListTile(
              leading: Icon(AppIcons.edit),
              title: const Text('Edit profile'),
              trailing: Icon(AppIcons.chevronRight),
              onTap: () => context.push('/account/edit'),
            ),
            if (authChangePassword)
              ListTile(
                leading: Icon(AppIcons.key),
                title: const Text('Change password'),
                subtitle: const Text('Pick a new password for signing in.'),
                trailing: Icon(AppIcons.chevronRight),
                onTap: () => context.push('/account/password'),
              ),
          ]),
        ),
        if (themeSwitch) ...[
          const _SectionTitle('Appearance'),
          AppSurface(
            child: Column(crossAxisAlignment: CrossAxisAlignment.start, children: [
              Text('Theme', style: theme.textTheme.titleMedium),
              const SizedBox(height: 2),
              Text(
                'Light, dark, or the same as this device.',
                style: theme.textTheme.bodySmall?.copyWith(color: theme.colorScheme.onSurfaceVariant),
              ),
              const SizedBox(height: 12),
              ThemeModeSetting(),
            ]),
          ),
        ],
        const SizedBox(height: 32),
        OutlinedButton.icon(
          onPressed: () => ref.read(authProvider.notifier).logout(),
          icon: Icon(AppIcons.logout),
          label: const Text('Sign out'),
        ),
      ]),
    );
  }
}

/// Leaves a form page: back where the person came from, or to the account page.
void _leave(BuildContext context) {
  if (context.canPop()) {
    context.pop();
  } else {
    context.go('/account');
  }
}

/// The Cancel and confirming buttons under a form.
class _FormButtons extends StatelessWidget {
  const _FormButtons({required this.busy, required this.confirm, required this.onConfirm});

  final bool busy;
  final String confirm;
  final VoidCallback onConfirm;

  @override
  Widget build(BuildContext context) {
    return Padding(
      padding: const EdgeInsets.only(top: 24),
      child: Wrap(alignment: WrapAlignment.end, spacing: 12, runSpacing: 8, children: [
        TextButton(onPressed: busy ? null : () => _leave(context), child: const Text('Cancel')),
        FilledButton(
          onPressed: busy ? null : onConfirm,
          child: busy
              ? const SizedBox(width: 18, height: 18, child: CircularProgressIndicator(strokeWidth: 2))
              : Text(confirm),
        ),
      ]),
    );
  }
}

/// /account/edit: the person's name, email and, when the accounts table has them, username, phone
/// number and photo.
class AppEditProfilePage extends ConsumerStatefulWidget {
  const AppEditProfilePage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  ConsumerState<AppEditProfilePage> createState() => _AppEditProfilePageState();
}

class _AppEditProfilePageState extends ConsumerState<AppEditProfilePage> {
  final _name = TextEditingController();
  final _email = TextEditingController();
  final _username = TextEditingController();
  final _phone = TextEditingController();
  String? _photo;
  String _originalEmail = '';
  Map<String, String> _errors = const {};
  bool _saving = false;

  @override
  void initState() {
    super.initState();
    final user = ref.read(authProvider).user ?? const <String, dynamic>{};
    _name.text = _text(user['name']);
    _email.text = _originalEmail = _text(user['email']);
    _username.text = _text(user['username']);
    _phone.text = _text(user['phone']);
    final photo = _text(user['photo']);
    _photo = photo.isEmpty ? null : photo;
  }

  @override
  void dispose() {
    _name.dispose();
    _email.dispose();
    _username.dispose();
    _phone.dispose();
    super.dispose();
  }

  Future<void> _save() async {
    final email = _email.text.trim();
    final changes = <String, dynamic>{
      'name': _name.text.trim(),
      // An account without an email keeps none; one that has an email cannot clear it.
      if (email.isNotEmpty || _originalEmail.isNotEmpty) 'email': email,
      if (authHasUsername) 'username': _username.text.trim(),
      if (authHasPhone) 'phone': _phone.text.trim(),
      if (authHasPhoto) 'photo': _photo,
    };
    setState(() {
      _saving = true;
      _errors = const {};
    });
    try {
      final answer = await ref.read(apiClientProvider).patch('/auth/me', changes);
      await ref.read(authProvider.notifier).signedIn(answer);
      if (!mounted) return;
      showSnack(context, 'Your profile was saved.');
      _leave(context);
    } on ApiException catch (error) {
      if (!mounted) return;
      setState(() => _errors = error.fieldErrors);
      if (error.fieldErrors.isEmpty) showSnack(context, error.message, error: true);
    } catch (error) {
      if (mounted) showSnack(context, errorMessage(error), error: true);
    } finally {
      if (mounted) setState(() => _saving = false);
    }
  }

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    const gap = SizedBox(height: 16);
    return AppScaffold(
      title: 'Edit profile',
      body: _Column(children: [
        AppSurface(
          child: AutofillGroup(
            child: Column(crossAxisAlignment: CrossAxisAlignment.stretch, children: [
              TextField(
                controller: _name,
                enabled: !_saving,
                textInputAction: TextInputAction.next,
                autofillHints: const [AutofillHints.name],
                decoration: InputDecoration(labelText: 'Name', errorText: _errors['name']),
              ),
              gap,
              TextField(
                controller: _email,
                enabled: !_saving,
                keyboardType: TextInputType.emailAddress,
                textInputAction: TextInputAction.next,
                autofillHints: const [AutofillHints.email],
                decoration: InputDecoration(labelText: 'Email', errorText: _errors['email']),
              ),
              if (authHasUsername) ...[
                gap,
                TextField(
                  controller: _username,
                  enabled: !_saving,
                  textInputAction: TextInputAction.next,
                  autofillHints: const [AutofillHints.username],
                  decoration: InputDecoration(labelText: authFieldLabel('username'), errorText: _errors['username']),
                ),
              ],
              if (authHasPhone) ...[
                gap,
                TextField(
                  controller: _phone,
                  enabled: !_saving,
                  keyboardType: TextInputType.phone,
                  autofillHints: const [AutofillHints.telephoneNumber],
                  decoration: InputDecoration(labelText: authFieldLabel('phone'), errorText: _errors['phone']),
                ),
              ],
              if (authHasPhoto) ...[
                gap,
                FileField(
                  value: _photo,
                  label: 'Photo',
                  imagesOnly: true,
                  onChanged: (path) => setState(() => _photo = path),
                ),
                if (_errors['photo'] != null)
                  Padding(
                    padding: const EdgeInsets.only(top: 6, left: 12),
                    child: Text(
                      _errors['photo']!,
                      style: theme.textTheme.bodySmall?.copyWith(color: theme.colorScheme.error),
                    ),
                  ),
              ],
              _FormButtons(busy: _saving, confirm: 'Save', onConfirm: _save),
            ]),
          ),
        ),
      ]),
    );
  }
}

/// /account/password: the current password, then a new one.
class AppChangePasswordPage extends ConsumerStatefulWidget {
  const AppChangePasswordPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  ConsumerState<AppChangePasswordPage> createState() => _AppChangePasswordPageState();
}

class _AppChangePasswordPageState extends ConsumerState<AppChangePasswordPage> {
  final _current = TextEditingController();
  final _password = TextEditingController();
  bool _showCurrent = false;
  bool _showNew = false;
  Map<String, String> _errors = const {};
  bool _saving = false;

  @override
  void dispose() {
    _current.dispose();
    _password.dispose();
    super.dispose();
  }

  Future<void> _change() async {
    setState(() {
      _saving = true;
      _errors = const {};
    });
    try {
      await ref.read(apiClientProvider).post('/auth/me/password', {
        'current_password': _current.text,
        'password': _password.text,
      });
      if (!mounted) return;
      showSnack(context, 'Your password was changed.');
      _leave(context);
    } on ApiException catch (error) {
      if (!mounted) return;
      setState(() => _errors = error.fieldErrors);
      if (error.fieldErrors.isEmpty) showSnack(context, error.message, error: true);
    } catch (error) {
      if (mounted) showSnack(context, errorMessage(error), error: true);
    } finally {
      if (mounted) setState(() => _saving = false);
    }
  }

  Widget _toggle(bool shown, VoidCallback onPressed) => IconButton(
        onPressed: onPressed,
        icon: Icon(shown ? AppIcons.visibilityOff : AppIcons.visibility),
      );

  @override
  Widget build(BuildContext context) {
    return AppScaffold(
      title: 'Change password',
      body: _Column(children: [
        AppSurface(
          child: AutofillGroup(
            child: Column(crossAxisAlignment: CrossAxisAlignment.stretch, children: [
              TextField(
                controller: _current,
                enabled: !_saving,
                obscureText: !_showCurrent,
                textInputAction: TextInputAction.next,
                autofillHints: const [AutofillHints.password],
                decoration: InputDecoration(
                  labelText: 'Current password',
                  errorText: _errors['current_password'],
                  suffixIcon: _toggle(_showCurrent, () => setState(() => _showCurrent = !_showCurrent)),
                ),
              ),
              const SizedBox(height: 16),
              TextField(
                controller: _password,
                enabled: !_saving,
                obscureText: !_showNew,
                autofillHints: const [AutofillHints.newPassword],
                onSubmitted: (_) {
                  if (!_saving) _change();
                },
                decoration: InputDecoration(
                  labelText: 'New password',
                  helperText: 'At least 6 characters.',
                  errorText: _errors['password'],
                  suffixIcon: _toggle(_showNew, () => setState(() => _showNew = !_showNew)),
                ),
              ),
              _FormButtons(busy: _saving, confirm: 'Change password', onConfirm: _change),
            ]),
          ),
        ),
      ]),
    );
  }
}
