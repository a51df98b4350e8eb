// Owned by Velmora. The sign-in screens: signing in, creating an account, and signing in or
// resetting a password with a one-time code. Written once, when the base app is made; from then on
// they are the app's own sign-in page, and Velmora changes them only when asked to.
import 'package:app/core/api_client.dart';
import 'package:app/core/auth/auth_controller.dart';
import 'package:app/core/auth/auth_options.dart';
import 'package:app/core/widgets.dart';
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';

/// The sign-in routes: open to everyone, and left for the app once signed in. The code screens
/// exist only when the app has those flows turned on.
final List<GoRoute> authRoutes = [
  GoRoute(path: '/login', builder: (context, state) => const LoginPage()),
  GoRoute(path: '/register', builder: (context, state) => const RegisterPage()),
  if (authOtpLogin) GoRoute(path: '/login-code', builder: (context, state) => const CodePage()),
  if (authForgotPassword)
    GoRoute(path: '/forgot-password', builder: (context, state) => const CodePage(reset: true)),
];

/// The keyboard for the sign-in field, after what people sign in with.
TextInputType get _loginKeyboard {
  if (authLoginWith.length == 1 && authLoginWith.first == 'phone') return TextInputType.phone;
  if (authLoginWith.contains('email')) return TextInputType.emailAddress;
  return TextInputType.text;
}

/// The keyboard for an identifier field of the registration form.
TextInputType _keyboardFor(String key) => switch (key) {
      'email' => TextInputType.emailAddress,
      'phone' => TextInputType.phone,
      _ => TextInputType.text,
    };

/// The autofill hint of an identifier field.
String _autofillFor(String key) => switch (key) {
      'email' => AutofillHints.email,
      'phone' => AutofillHints.telephoneNumber,
      _ => AutofillHints.username,
    };

/// What a failed request shows: the API's sentences under their fields, and its message above the
/// form when no field of the form can hold it.
class _Problems {
  _Problems(Object error, Set<String> fields)
      : errors = error is ApiException ? error.fieldErrors : const {},
        message = error is ApiException &&
                error.fieldErrors.isNotEmpty &&
                error.fieldErrors.keys.every(fields.contains)
            ? null
            : errorMessage(error);

  _Problems.none()
      : errors = const {},
        message = null;

  final Map<String, String> errors;
  final String? message;
}

/// The frame of every sign-in screen: the logo, a heading, the form on a surface, and links below.
class _AuthFrame extends StatelessWidget {
  const _AuthFrame({required this.title, this.subtitle, required this.form, this.links = const []});

  final String title;
  final String? subtitle;
  final List<Widget> form;
  final List<Widget> links;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    final below = subtitle;
    return Scaffold(
      body: SafeArea(
        child: Center(
          child: SingleChildScrollView(
            padding: const EdgeInsets.symmetric(horizontal: 20, vertical: 32),
            child: ConstrainedBox(
              constraints: const BoxConstraints(maxWidth: 420),
              child: Column(crossAxisAlignment: CrossAxisAlignment.stretch, children: [
                Center(child: AppLogo(size: 64)),
                const SizedBox(height: 16),
                Text(appTitle, textAlign: TextAlign.center, style: theme.textTheme.titleMedium),
                const SizedBox(height: 4),
                Text(title, textAlign: TextAlign.center, style: theme.textTheme.headlineSmall),
                if (below != null) ...[
                  const SizedBox(height: 8),
                  Text(
                    below,
                    textAlign: TextAlign.center,
                    style: theme.textTheme.bodyMedium?.copyWith(color: theme.colorScheme.onSurfaceVariant),
                  ),
                ],
                const SizedBox(height: 24),
                AppSurface(
                  padding: const EdgeInsets.all(24),
                  child: AutofillGroup(
                    child: Column(crossAxisAlignment: CrossAxisAlignment.stretch, children: form),
                  ),
                ),
                const SizedBox(height: 12),
                Wrap(alignment: WrapAlignment.center, spacing: 4, runSpacing: 4, children: links),
              ]),
            ),
          ),
        ),
      ),
    );
  }
}

/// A line above the form: the API's message, in the error colour unless it is good news.
class _FormMessage extends StatelessWidget {
  const _FormMessage(this.text, {this.error = true});

  final String text;
  final bool error;

  @override
  Widget build(BuildContext context) {
    final scheme = Theme.of(context).colorScheme;
    return Container(
      margin: const EdgeInsets.only(bottom: 16),
      padding: const EdgeInsets.symmetric(horizontal: 12, vertical: 10),
      decoration: BoxDecoration(
        color: error ? scheme.errorContainer : scheme.secondaryContainer,
        borderRadius: BorderRadius.circular(8),
      ),
      child: Row(crossAxisAlignment: CrossAxisAlignment.start, children: [
        Icon(
          error ? AppIcons.error : AppIcons.checkCircle,
          size: 20,
          color: error ? scheme.onErrorContainer : scheme.onSecondaryContainer,
        ),
        const SizedBox(width: 10),
        Expanded(
          child: Text(
            text,
            style: TextStyle(color: error ? scheme.onErrorContainer : scheme.onSecondaryContainer),
          ),
        ),
      ]),
    );
  }
}

/// A password field with a button that shows or hides what was typed.
class _PasswordField extends StatefulWidget {
  const _PasswordField({
    required this.controller,
    required this.label,
    required this.enabled,
    this.helper,
    this.errorText,
    this.isNew = false,
    this.onSubmitted,
  });

  final TextEditingController controller;
  final String label;
  final bool enabled;
  final String? helper;
  final String? errorText;
  final bool isNew;
  final VoidCallback? onSubmitted;

  @override
  State<_PasswordField> createState() => _PasswordFieldState();
}

class _PasswordFieldState extends State<_PasswordField> {
  bool _shown = false;

  @override
  Widget build(BuildContext context) {
    final submitted = widget.onSubmitted;
    return TextField(
      controller: widget.controller,
      enabled: widget.enabled,
      obscureText: !_shown,
      autofillHints: [widget.isNew ? AutofillHints.newPassword : AutofillHints.password],
      textInputAction: submitted == null ? TextInputAction.next : TextInputAction.done,
      onSubmitted: submitted == null ? null : (_) => submitted(),
      decoration: InputDecoration(
        labelText: widget.label,
        helperText: widget.helper,
        errorText: widget.errorText,
        suffixIcon: IconButton(
          onPressed: () => setState(() => _shown = !_shown),
          icon: Icon(_shown ? AppIcons.visibilityOff : AppIcons.visibility),
        ),
      ),
    );
  }
}

/// The main button of a form, with a small spinner (or a busy label) while it works.
class _SubmitButton extends StatelessWidget {
  const _SubmitButton({required this.label, required this.busy, required this.onPressed, this.busyLabel});

  final String label;
  final String? busyLabel;
  final bool busy;
  final VoidCallback onPressed;

  @override
  Widget build(BuildContext context) {
    final working = busyLabel;
    return Padding(
      padding: const EdgeInsets.only(top: 24),
      child: FilledButton(
        onPressed: busy ? null : onPressed,
        style: FilledButton.styleFrom(minimumSize: const Size.fromHeight(48)),
        child: busy
            ? (working != null
                ? Text(working)
                : const SizedBox(width: 20, height: 20, child: CircularProgressIndicator(strokeWidth: 2)))
            : Text(label),
      ),
    );
  }
}

/// /login: the login and the password.
class LoginPage extends ConsumerStatefulWidget {
  const LoginPage({super.key});

  @override
  ConsumerState<LoginPage> createState() => _LoginPageState();
}

class _LoginPageState extends ConsumerState<LoginPage> {
  final _login = TextEditingController();
  final _password = TextEditingController();
  _Problems _problems = _Problems.none();
  bool _busy = false;

  @override
  void dispose() {
    _login.dispose();
    _password.dispose();
    super.dispose();
  }

  Future<void> _signIn() async {
    setState(() {
      _busy = true;
      _problems = _Problems.none();
    });
    try {
      final answer = await ref.read(apiClientProvider).post('/auth/login', {
        'login': _login.text.trim(),
        'password': _password.text,
      });
      await ref.read(authProvider.notifier).signedIn(answer);
    } catch (error) {
      if (mounted) setState(() => _problems = _Problems(error, {'login', 'password'}));
    } finally {
      if (mounted) setState(() => _busy = false);
    }
  }

  @override
  Widget build(BuildContext context) {
    final message = _problems.message;
    return _AuthFrame(
      title: 'Sign in',
      form: [
        if (message != null) _FormMessage(message),
        TextField(
          controller: _login,
          enabled: !_busy,
          keyboardType: _loginKeyboard,
          textInputAction: TextInputAction.next,
          autocorrect: false,
          autofillHints: const [AutofillHints.username],
          decoration: InputDecoration(labelText: authLoginLabel, errorText: _problems.errors['login']),
        ),
        const SizedBox(height: 16),
        _PasswordField(
          controller: _password,
          label: 'Password',
          enabled: !_busy,
          errorText: _problems.errors['password'],
          onSubmitted: _busy ? null : _signIn,
        ),
        if (authForgotPassword)
          Align(
            alignment: Alignment.centerRight,
            child: TextButton(
              onPressed: _busy ? null : () => context.go('/forgot-password'),
              child: const Text('Forgot password?'),
            ),
          ),
        _SubmitButton(label: 'Sign in', busy: _busy, onPressed: _signIn),
        if (authOtpLogin) ...[
          const SizedBox(height: 12),
          OutlinedButton(
            onPressed: _busy ? null : () => context.go('/login-code'),
            style: OutlinedButton.styleFrom(minimumSize: const Size.fromHeight(48)),
            child: const Text('Sign in with a code'),
          ),
        ],
      ],
      links: [
        TextButton(
          onPressed: _busy ? null : () => context.go('/register'),
          child: const Text('Create an account'),
        ),
      ],
    );
  }
}

/// /register: a name, each identifier the app registers with, and a password.
class RegisterPage extends ConsumerStatefulWidget {
  const RegisterPage({super.key});

  @override
  ConsumerState<RegisterPage> createState() => _RegisterPageState();
}

class _RegisterPageState extends ConsumerState<RegisterPage> {
  final _name = TextEditingController();
  final _password = TextEditingController();
  final Map<String, TextEditingController> _identifiers = {
    for (final key in authRegisterWith) key: TextEditingController(),
  };
  _Problems _problems = _Problems.none();
  bool _busy = false;

  @override
  void dispose() {
    _name.dispose();
    _password.dispose();
    for (final controller in _identifiers.values) {
      controller.dispose();
    }
    super.dispose();
  }

  Future<void> _register() async {
    setState(() {
      _busy = true;
      _problems = _Problems.none();
    });
    try {
      final answer = await ref.read(apiClientProvider).post('/auth/register', {
        'name': _name.text.trim(),
        for (final entry in _identifiers.entries) entry.key: entry.value.text.trim(),
        'password': _password.text,
      });
      await ref.read(authProvider.notifier).signedIn(answer);
    } catch (error) {
      if (mounted) {
        setState(() => _problems = _Problems(error, {'name', 'password', ..._identifiers.keys}));
      }
    } finally {
      if (mounted) setState(() => _busy = false);
    }
  }

  @override
  Widget build(BuildContext context) {
    final message = _problems.message;
    return _AuthFrame(
      title: 'Create an account',
      form: [
        if (message != null) _FormMessage(message),
        TextField(
          controller: _name,
          enabled: !_busy,
          textInputAction: TextInputAction.next,
          textCapitalization: TextCapitalization.words,
          autofillHints: const [AutofillHints.name],
          decoration: InputDecoration(labelText: 'Name', errorText: _problems.errors['name']),
        ),
        for (final entry in _identifiers.entries) ...[
          const SizedBox(height: 16),
          TextField(
            controller: entry.value,
            enabled: !_busy,
            keyboardType: _keyboardFor(entry.key),
            textInputAction: TextInputAction.next,
            autocorrect: false,
            autofillHints: [_autofillFor(entry.key)],
            decoration: InputDecoration(
              labelText: authFieldLabel(entry.key),
              errorText: _problems.errors[entry.key],
            ),
          ),
        ],
        const SizedBox(height: 16),
        _PasswordField(
          controller: _password,
          label: 'Password',
          helper: 'At least 6 characters.',
          enabled: !_busy,
          isNew: true,
          errorText: _problems.errors['password'],
          onSubmitted: _busy ? null : _register,
        ),
        _SubmitButton(
          label: 'Create account',
          busyLabel: 'Creating your account…',
          busy: _busy,
          onPressed: _register,
        ),
      ],
      links: [
        TextButton(
          onPressed: _busy ? null : () => context.go('/login'),
          child: const Text('I already have an account'),
        ),
      ],
    );
  }
}

/// /login-code and /forgot-password: the login first, then the 6-digit code sent to the account
/// (and, to reset the password, a new one).
class CodePage extends ConsumerStatefulWidget {
  const CodePage({super.key, this.reset = false});

  /// Resets the password instead of signing in with the code.
  final bool reset;

  @override
  ConsumerState<CodePage> createState() => _CodePageState();
}

class _CodePageState extends ConsumerState<CodePage> {
  final _login = TextEditingController();
  final _code = TextEditingController();
  final _password = TextEditingController();
  bool _codeSent = false;
  String? _sentMessage;
  _Problems _problems = _Problems.none();
  bool _busy = false;

  @override
  void dispose() {
    _login.dispose();
    _code.dispose();
    _password.dispose();
    super.dispose();
  }

  Future<void> _send() async {
    setState(() {
      _busy = true;
      _problems = _Problems.none();
    });
    final body = {'login': _login.text.trim()};
    try {
      final api = ref.read(apiClientProvider);
      final answer = widget.reset ? await api.post('/auth/forgot', body) : await api.post('/auth/code', body);
      final sent = answer is Map && answer['message'] is String
          ? answer['message'] as String
          : 'If an account matches, a code is on its way.';
      if (!mounted) return;
      setState(() {
        _codeSent = true;
        _sentMessage = sent;
        _code.clear();
      });
    } catch (error) {
      if (mounted) setState(() => _problems = _Problems(error, _codeSent ? const <String>{} : {'login'}));
    } finally {
      if (mounted) setState(() => _busy = false);
    }
  }

  Future<void> _verify() async {
    setState(() {
      _busy = true;
      _problems = _Problems.none();
    });
    final login = _login.text.trim();
    final code = _code.text.trim();
    try {
      final api = ref.read(apiClientProvider);
      final answer = widget.reset
          ? await api.post('/auth/reset', {'login': login, 'code': code, 'password': _password.text})
          : await api.post('/auth/code/verify', {'login': login, 'code': code});
      await ref.read(authProvider.notifier).signedIn(answer);
    } catch (error) {
      if (mounted) {
        setState(() => _problems = _Problems(error, widget.reset ? {'code', 'password'} : {'code'}));
      }
    } finally {
      if (mounted) setState(() => _busy = false);
    }
  }

  void _useAnother() {
    setState(() {
      _codeSent = false;
      _sentMessage = null;
      _problems = _Problems.none();
      _code.clear();
      _password.clear();
    });
  }

  @override
  Widget build(BuildContext context) {
    final message = _problems.message;
    final sent = _sentMessage;
    final reset = widget.reset;
    return _AuthFrame(
      title: reset ? 'Reset your password' : 'Sign in with a code',
      subtitle: _codeSent
          ? null
          : (reset
              ? 'We send a 6-digit code to your account, then you pick a new password.'
              : 'We send a 6-digit code to your account to sign in with.'),
      form: [
        if (message != null)
          _FormMessage(message)
        else if (_codeSent && sent != null)
          _FormMessage(sent, error: false),
        if (!_codeSent) ...[
          TextField(
            controller: _login,
            enabled: !_busy,
            keyboardType: _loginKeyboard,
            autocorrect: false,
            autofillHints: const [AutofillHints.username],
            onSubmitted: (_) {
              if (!_busy) _send();
            },
            decoration: InputDecoration(labelText: authLoginLabel, errorText: _problems.errors['login']),
          ),
          _SubmitButton(label: 'Send the code', busy: _busy, onPressed: _send),
        ] else ...[
          TextField(
            controller: _code,
            enabled: !_busy,
            keyboardType: TextInputType.number,
            maxLength: 6,
            autofillHints: const [AutofillHints.oneTimeCode],
            textInputAction: reset ? TextInputAction.next : TextInputAction.done,
            onSubmitted: (_) {
              if (!_busy && !reset) _verify();
            },
            decoration: InputDecoration(
              labelText: 'Code',
              counterText: '',
              errorText: _problems.errors['code'],
            ),
          ),
          if (reset) ...[
            const SizedBox(height: 16),
            _PasswordField(
              controller: _password,
              label: 'New password',
              helper: 'At least 6 characters.',
              enabled: !_busy,
              isNew: true,
              errorText: _problems.errors['password'],
              onSubmitted: _busy ? null : _verify,
            ),
          ],
          _SubmitButton(label: reset ? 'Save and sign in' : 'Sign in', busy: _busy, onPressed: _verify),
          const SizedBox(height: 8),
          Wrap(alignment: WrapAlignment.center, spacing: 4, children: [
            TextButton(onPressed: _busy ? null : _send, child: const Text('Send a new code')),
            TextButton(
              onPressed: _busy ? null : _useAnother,
              child: Text('Use another ${authLoginLabel.toLowerCase()}'),
            ),
          ]),
        ],
      ],
      links: [
        TextButton(
          onPressed: _busy ? null : () => context.go('/login'),
          child: const Text('Back to sign in'),
        ),
      ],
    );
  }
}
