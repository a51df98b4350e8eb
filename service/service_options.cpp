/*
 * Turns the program's arguments and environment into a Command: serve with its ServiceOptions,
 * issue-token with an Identity, help, version, or an error sentence, and it never exits.
 * parseCommand picks the issue-token parser when the word after the program name is "issue-token",
 * else the serve parser. Both parsers register their flags from OptionSpec tables, and the help
 * text is built from the same tables, so a flag's name, value name, environment variable and help
 * are written once. valueOf lets a flag win over its variable, and the first value that fails its
 * check returns an Error command at once.
 */
#include "service/service_options.h"

#include "config/built_in_settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Velmora::Service {

namespace {

// One flag: its name without dashes, the placeholder shown in help, the environment variable read
// when the flag is absent, and the help sentence.
struct OptionSpec {
    const char* name;
    const char* valueName;
    const char* environment; // nullptr: none
    const char* help;
};

const QList<OptionSpec>& serveOptions()
{
    // Built on the first call and kept. The order here is the order of the help text and the order
    // in which parseServe applies and checks values. github-token-file has no variable in its spec
    // because VELMORA_SERVICE_GITHUB_TOKEN holds the token itself, not a file, and parseServe
    // reads it after the loop.
    static const QList<OptionSpec> options {
        { "listen", "address", "VELMORA_SERVICE_LISTEN",
            "The address to listen on (default 127.0.0.1). The sign-in pages answer browsers on this "
            "computer only, whatever the address." },
        { "port", "port", "VELMORA_SERVICE_PORT",
            "The port (default 8760, the port of the studio's built-in service address; 0 picks a free "
            "one)." },
        { "data", "folder", "VELMORA_SERVICE_DATA",
            "The folder for accounts and sessions (default: see below)." },
        { "backend", "name", "VELMORA_SERVICE_BACKEND",
            "Where the AI answers come from: scripted (default)." },
        { "scripts", "folder", "VELMORA_SERVICE_SCRIPTS",
            "The scripted backend's folder of answers (default: the built-in demo answers)." },
        { "max-body", "bytes", "VELMORA_SERVICE_MAX_BODY",
            "The largest request body taken (default 16777216); a larger one is answered with 413." },
        { "idle-timeout", "seconds", "VELMORA_SERVICE_IDLE_TIMEOUT",
            "Closes a connection idle this long, or a request that stalls this long (default 60)." },
        { "shutdown-grace", "seconds", "VELMORA_SERVICE_SHUTDOWN_GRACE",
            "On SIGTERM or SIGINT, how long answers in flight may take to finish (default 10)." },
        { "user", "name", "VELMORA_SERVICE_USER",
            "The account the local GitHub sign-in page signs in as: its GitHub login (default local)." },
        { "display-name", "text", "VELMORA_SERVICE_DISPLAY_NAME",
            "The display name of new accounts (default: the user name)." },
        { "email", "address", "VELMORA_SERVICE_EMAIL",
            "The e-mail address of a new GitHub account (default none)." },
        { "google-email", "address", "VELMORA_SERVICE_GOOGLE_EMAIL",
            "The address the local Google sign-in page signs in as (default <user>@localhost)." },
        { "github-token-file", "file", nullptr,
            "A file holding a GitHub token, handed to the account signed in through GitHub as --user as its "
            "profile's accessToken. VELMORA_SERVICE_GITHUB_TOKEN may hold the token itself. It is never "
            "stored or logged." },
        { "callback", "url", "VELMORA_SERVICE_CALLBACK",
            "Where a browser sign-in ends (default http://127.0.0.1:8742/, the studio's sign-in callback)." },
    };
    return options;
}

const QList<OptionSpec>& tokenOptions()
{
    // Only "data" has an environment variable here, and parseIssueToken reaches it as
    // tokenOptions().at(0), so it must stay the first entry.
    static const QList<OptionSpec> options {
        { "data", "folder", "VELMORA_SERVICE_DATA",
            "The service's data folder (default: as for the service)." },
        { "user", "name", nullptr,
            "The account's user name: a GitHub login, or for Google the e-mail address." },
        { "provider", "name", nullptr,
            "github (default) or google: how the account is linked when it is new." },
        { "email", "address", nullptr, "The e-mail address of a new GitHub account." },
        { "display-name", "text", nullptr, "The display name of a new account." },
    };
    return options;
}

/// The words of `text` in lines of at most 96 characters, each indented by six spaces.
QString wrapped(const QString& text)
{
    QString result;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The limit is 90 characters of text; with the six-space indent that makes 96. For
        // example, an 88-character line and a 3-character word give 88 + 1 + 3 = 92 > 90, so the
        // line is written out first. A word longer than 90 is never split: it lands on an empty
        // line, so such a line can run past 96.
        if (!line.isEmpty() && line.size() + 1 + word.size() > 90) {
            result += QStringLiteral("      ") + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        result += QStringLiteral("      ") + line + QLatin1Char('\n');
    return result;
}

// Each option becomes "  --name <value>" followed by its wrapped help. Options with an environment
// variable get " [VARIABLE]" added to the help before wrapping.
QString describe(const QList<OptionSpec>& specs)
{
    QString text;
    for (const OptionSpec& spec : specs) {
        text += QStringLiteral("  --%1 <%2>\n").arg(QLatin1String(spec.name), QLatin1String(spec.valueName));
        QString help = QLatin1String(spec.help);
        if (spec.environment)
            help += QStringLiteral(" [%1]").arg(QLatin1String(spec.environment));
        text += wrapped(help);
    }
    return text;
}

// The serve options come first, then the endpoint and backend notes, then the issue-token options.
// The default data folder is looked up on each call, so the text shows the folder for the current
// user and platform.
QString helpText()
{
    return QStringLiteral(
               "Usage: velmora-service [options]\n"
               "       velmora-service issue-token --user <name> [options]\n"
               "\n"
               "The local Velmora service: accounts and sessions, the browser sign-in pages and the AI "
               "targets\n"
               "on one machine. The studio's built-in service address, http://127.0.0.1:8760/, points at "
               "it.\n"
               "It logs one line per request to standard error (method, path, status, time) and, once it\n"
               "listens, prints \"Listening on <address>\" to standard output. SIGTERM or SIGINT stops it\n"
               "cleanly. A flag wins over its environment variable (in brackets).\n"
               "\n"
               "Options:\n")
        + describe(serveOptions())
        + QStringLiteral(
            "  -h, --help\n      Shows this text.\n  --version\n      Shows the version.\n"
            "\n"
            "Endpoints: GET health; GET account/profile and POST auth/link-ticket (bearer token);\n"
            "GET auth/github/authorize and auth/google/start (the sign-in pages), POST auth/confirm,\n"
            "GET auth/login (the OAuth redirect address: it exchanges the page's one-time code for a\n"
            "session and sends the browser to the callback with token and state); POST v1/ai/<target>\n"
            "for app-plan, app-change, schema, page-edit, page-suggest, page-code, seed-data and\n"
            "build-fix (bearer token).\n"
            "\n"
            "The scripted backend answers from a folder of JSON files: <target>.json, or\n"
            "<target>/<page id or database type>.json, each holding the answer's \"data\"; queue.json\n"
            "lines up statuses, delays and dropped connections per target. See service/README.md.\n"
            "\n"
            "issue-token opens a session for an account without a browser, creating the account when\n"
            "it is new, and prints the session token. It works on the data folder directly, so only\n"
            "someone who may read and write that folder can use it; a running service sees the\n"
            "new session at once.\n"
            "\n"
            "issue-token options:\n")
        + describe(tokenOptions())
        + QStringLiteral("\nThe default data folder is %1.\n")
              .arg(QDir::toNativeSeparators(defaultDataFolder()));
}

// Every spec becomes an option that takes a value. parseServe adds help and version itself as
// plain switches.
void addOptions(QCommandLineParser& parser, const QList<OptionSpec>& specs)
{
    for (const OptionSpec& spec : specs)
        parser.addOption(QCommandLineOption(
            QLatin1String(spec.name), QLatin1String(spec.help), QLatin1String(spec.valueName)));
}

/// The flag's value, else its environment variable's, else nothing.
std::optional<QString> valueOf(
    const QCommandLineParser& parser, const OptionSpec& spec, const QProcessEnvironment& environment)
{
    // A flag that is set wins even when its value is empty. A variable is trimmed, and a blank one
    // counts as unset: VELMORA_SERVICE_PORT="  " gives nothing, so the port keeps its default.
    const QString name = QLatin1String(spec.name);
    if (parser.isSet(name))
        return parser.value(name);
    if (spec.environment && environment.contains(QLatin1String(spec.environment))) {
        const QString value = environment.value(QLatin1String(spec.environment)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

Command error(const QString& text)
{
    Command command;
    command.kind = Command::Kind::Error;
    command.text = text;
    return command;
}

// Both bounds are inclusive. Text that is not a base-10 integer, or that overflows qint64, fails
// the same way as a number out of range.
std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

Command parseServe(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QCommandLineParser parser;
    addOptions(parser, serveOptions());
    parser.addOption(QCommandLineOption(QStringList { QStringLiteral("h"), QStringLiteral("help") }));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    // Parsing fails on an unknown flag or a flag with no value. Qt's own message is kept and a
    // pointer to --help is added.
    if (!parser.parse(arguments))
        return error(parser.errorText() + QStringLiteral(" See velmora-service --help."));
    // The serve form takes no words. A stray one, such as a misspelled command, is reported by the
    // first of them.
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("Unknown command \"%1\". See velmora-service --help.")
                         .arg(parser.positionalArguments().first()));

    Command command;
    // Help and version are checked before any value, so --help still prints when another flag is
    // invalid. Help also wins over version.
    if (parser.isSet(QStringLiteral("help"))) {
        command.kind = Command::Kind::Help;
        command.text = helpText();
        return command;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        command.kind = Command::Kind::Version;
        command.text = QStringLiteral("velmora-service %1\n").arg(QStringLiteral(VELMORA_SERVICE_VERSION));
        return command;
    }

    ServiceOptions& options = command.options;
    // These two defaults are set here because they are not initializers of ServiceOptions. Every
    // other default comes from the struct.
    options.port = quint16(BuiltInSettings::kLocalServicePort);
    options.dataFolder = defaultDataFolder();
    for (const OptionSpec& spec : serveOptions()) {
        const std::optional<QString> value = valueOf(parser, spec, environment);
        if (!value)
            continue;
        const QString name = QLatin1String(spec.name);
        if (name == QLatin1String("listen")) {
            // QHostAddress parses only numeric addresses, so "localhost" is mapped by hand. Any
            // other host name gives a null address and is refused.
            const QHostAddress address(
                *value == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : *value);
            if (address.isNull())
                return error(QStringLiteral("--listen: \"%1\" is not an IP address.").arg(*value));
            options.listenAddress = address;
        } else if (name == QLatin1String("port")) {
            // 0 is accepted and lets the listening socket pick a free port.
            // ServiceOptions::baseUrl then needs the port that was actually bound.
            const auto port = wholeNumber(*value, 0, 65535);
            if (!port)
                return error(QStringLiteral("--port: \"%1\" is not a port number (0 to 65535).").arg(*value));
            options.port = quint16(*port);
        } else if (name == QLatin1String("data")) {
            // A relative path is made absolute against the working directory at parse time, so a
            // later change of directory does not move the data.
            options.dataFolder = QDir(*value).absolutePath();
        } else if (name == QLatin1String("backend")) {
            options.backend = *value;
        } else if (name == QLatin1String("scripts")) {
            options.scriptsFolder = QDir(*value).absolutePath();
        } else if (name == QLatin1String("max-body")) {
            // The range is 1 to 2^31 bytes, which is 2147483648, the same bound the error message
            // gives.
            const auto bytes = wholeNumber(*value, 1, qint64(1) << 31);
            if (!bytes)
                return error(QStringLiteral("--max-body: \"%1\" is not a number of bytes (1 to 2147483648).")
                                 .arg(*value));
            options.limits.maxBodyBytes = *bytes;
        } else if (name == QLatin1String("idle-timeout") || name == QLatin1String("shutdown-grace")) {
            // idle-timeout must be at least 1 second and shutdown-grace may be 0; both stop at
            // 86400 seconds. The seconds convert into whatever duration type each field holds.
            const auto seconds = wholeNumber(*value, name == QLatin1String("idle-timeout") ? 1 : 0, 86'400);
            if (!seconds)
                return error(QStringLiteral("--%1: \"%2\" is not a number of seconds.").arg(name, *value));
            (name == QLatin1String("idle-timeout") ? options.limits.idleTimeout : options.shutdownGrace)
                = std::chrono::seconds(*seconds);
        } else if (name == QLatin1String("user")) {
            options.signIn.userName = *value;
        } else if (name == QLatin1String("display-name")) {
            options.signIn.displayName = *value;
        } else if (name == QLatin1String("email")) {
            options.signIn.email = *value;
        } else if (name == QLatin1String("google-email")) {
            options.signIn.googleEmail = *value;
        } else if (name == QLatin1String("github-token-file")) {
            QFile file(*value);
            if (!file.open(QIODevice::ReadOnly))
                return error(QStringLiteral("--github-token-file: could not read %1: %2.")
                                 .arg(*value, file.errorString()));
            // The whole file is read and trimmed, so a trailing newline does not become part of
            // the token.
            options.signIn.githubToken = QString::fromUtf8(file.readAll()).trimmed();
        } else if (name == QLatin1String("callback")) {
            const QUrl callback(*value, QUrl::StrictMode);
            if (!callback.isValid()
                || (callback.scheme() != QLatin1String("http") && callback.scheme() != QLatin1String("https"))
                || callback.host().isEmpty())
                return error(
                    QStringLiteral("--callback: \"%1\" is not an http or https address.").arg(*value));
            options.signIn.callback = callback;
        }
    }
    // The variable is read only when the flag is absent, and it is trimmed. When neither is given
    // the token becomes an empty string.
    if (!parser.isSet(QStringLiteral("github-token-file")))
        options.signIn.githubToken
            = environment.value(QStringLiteral("VELMORA_SERVICE_GITHUB_TOKEN")).trimmed();
    // The check runs after the loop, so it covers the default name as well as a given one. A blank
    // variable counts as unset and keeps the default, but an explicit --user "  " is refused.
    if (options.signIn.userName.trimmed().isEmpty())
        return error(QStringLiteral("--user: the user name must not be empty."));
    return command;
}

// The arguments are taken by copy so that the command word can be removed. The parser then sees
// the program name followed only by options.
Command parseIssueToken(QStringList arguments, const QProcessEnvironment& environment)
{
    arguments.removeAt(1); // the command's name
    QCommandLineParser parser;
    addOptions(parser, tokenOptions());
    if (!parser.parse(arguments))
        return error(parser.errorText() + QStringLiteral(" See velmora-service --help."));
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("issue-token takes no argument \"%1\".")
                         .arg(parser.positionalArguments().first()));

    Command command;
    command.kind = Command::Kind::IssueToken;
    // Flag, then VELMORA_SERVICE_DATA, then the default folder, made absolute as in the serve
    // form.
    command.options.dataFolder
        = QDir(valueOf(parser, tokenOptions().at(0), environment).value_or(defaultDataFolder()))
              .absolutePath();
    // The other issue-token options have no environment fallback, so the user must be given as a
    // flag. A name that is blank after trimming is refused.
    command.identity.login = parser.value(QStringLiteral("user")).trimmed();
    if (command.identity.login.isEmpty())
        return error(QStringLiteral("issue-token needs --user <name>."));
    // Matching ignores case and a missing value means GitHub. The error shows the lowered value,
    // so "Foo" is reported as "foo".
    const QString provider = parser.value(QStringLiteral("provider")).toLower();
    if (provider.isEmpty() || provider == QLatin1String("github"))
        command.identity.provider = Identity::Provider::GitHub;
    else if (provider == QLatin1String("google"))
        command.identity.provider = Identity::Provider::Google;
    else
        return error(QStringLiteral("--provider: \"%1\" is neither github nor google.").arg(provider));
    // E-mail and display name are taken untrimmed and are empty when not given.
    command.identity.email = parser.value(QStringLiteral("email"));
    command.identity.displayName = parser.value(QStringLiteral("display-name"));
    return command;
}

} // namespace

QString ServiceOptions::baseUrl(quint16 boundPort) const
{
    QString host = listenAddress.toString();
    if (listenAddress == QHostAddress(QHostAddress::AnyIPv4)
        || listenAddress == QHostAddress(QHostAddress::Any))
        host = QStringLiteral("127.0.0.1");
    else if (listenAddress.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://%1:%2/").arg(host).arg(boundPort);
}

QString defaultDataFolder()
{
    // A "velmora-service" folder inside the platform's generic writable data location.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("velmora-service"));
}

Command parseCommand(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // value(1) is empty when only the program name is given, so that case goes to the serve
    // parser. Only the first word selects issue-token; placed later, it is taken as an unknown
    // command.
    if (arguments.value(1) == QLatin1String("issue-token"))
        return parseIssueToken(arguments, environment);
    return parseServe(arguments, environment);
}

} // namespace Velmora::Service
