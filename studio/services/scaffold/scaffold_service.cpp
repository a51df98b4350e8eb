/*
 * Generates and maintains a project's base app by running the npm and flutter commands and writing
 * files through one shared ScaffoldWriter. Each write job goes through files(), which copies the
 * project and runs a file-level function such as writeApiFiles off the UI thread, then has the
 * writer save its record of written files, even when the job fails. Job objects count how deeply
 * operations are nested, so the outermost one announces any backups once, at its end. scaffoldAll
 * and upgrade chain the steps in a fixed order. The API is written before npm install, flutter
 * create runs before the app shell is written over its output, and flutter pub get runs last.
 */
#include "services/scaffold/scaffold_service.h"

#include "core/off_thread.h"
#include "core/toasts.h"
#include "models/enum_traits.h"
#include "naming.h"
#include "services/scaffold/api_env.h"
#include "services/scaffold/generated_files.h"
#include "services/scaffold/launcher_icons.h"
#include "services/scaffold/scaffold_exception.h"
#include "services/scaffold/scaffold_text.h"
#include "services/scaffold/scaffold_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace Velmora {

namespace {

// Files that earlier shells wrote and the current one no longer has. Both shell writers delete
// them after writing, and the writer keeps a copy first if the user changed them.
const QString kRetiredFiles[]
    = { QStringLiteral("api/src/auth/router.js"), QStringLiteral("app/lib/core/auth/auth_pages.dart") };

// The shell's files that are copied from their templates as they are, in the order they are
// written.
const QString kApiShell[] = { QStringLiteral("api/src/server.js"), QStringLiteral("api/src/errors.js") };
// Written after api/src/db.js, whose text is chosen by database type.
const QString kApiShellAfterDb[]
    = { QStringLiteral("api/src/middleware/async.js"), QStringLiteral("api/src/middleware/auth.js"),
          QStringLiteral("api/src/middleware/validate.js"), QStringLiteral("api/src/auth/accounts.js"),
          QStringLiteral("api/src/auth/codes.js"), QStringLiteral("api/src/auth/messages.js") };
// Written after GeneratedFiles::writeBranding and before auth_options.dart.
const QString kAppShellAfterBranding[]
    = { QStringLiteral("app/lib/core/theme_mode.dart"), QStringLiteral("app/lib/core/api_client.dart"),
          QStringLiteral("app/lib/core/widgets.dart"), QStringLiteral("app/lib/core/lists.dart"),
          QStringLiteral("app/lib/core/transitions.dart"), QStringLiteral("app/lib/core/format.dart"),
          QStringLiteral("app/lib/core/uploads.dart"), QStringLiteral("app/lib/core/auth/token_store.dart"),
          QStringLiteral("app/lib/core/auth/auth_controller.dart") };

// Words a package segment cannot be in Java or Kotlin.
const QSet<QString>& reservedWords()
{
    // Reserved words of both Java and Kotlin, plus "_", compared against one segment after slugify
    // has lowercased it and removed its underscores.
    static const QSet<QString> words { QStringLiteral("abstract"), QStringLiteral("as"),
        QStringLiteral("assert"), QStringLiteral("boolean"), QStringLiteral("break"), QStringLiteral("byte"),
        QStringLiteral("case"), QStringLiteral("catch"), QStringLiteral("char"), QStringLiteral("class"),
        QStringLiteral("const"), QStringLiteral("continue"), QStringLiteral("default"), QStringLiteral("do"),
        QStringLiteral("double"), QStringLiteral("else"), QStringLiteral("enum"), QStringLiteral("extends"),
        QStringLiteral("false"), QStringLiteral("final"), QStringLiteral("finally"), QStringLiteral("float"),
        QStringLiteral("for"), QStringLiteral("fun"), QStringLiteral("goto"), QStringLiteral("if"),
        QStringLiteral("implements"), QStringLiteral("import"), QStringLiteral("in"),
        QStringLiteral("instanceof"), QStringLiteral("int"), QStringLiteral("interface"),
        QStringLiteral("is"), QStringLiteral("long"), QStringLiteral("native"), QStringLiteral("new"),
        QStringLiteral("null"), QStringLiteral("object"), QStringLiteral("package"),
        QStringLiteral("private"), QStringLiteral("protected"), QStringLiteral("public"),
        QStringLiteral("return"), QStringLiteral("short"), QStringLiteral("static"),
        QStringLiteral("strictfp"), QStringLiteral("super"), QStringLiteral("switch"),
        QStringLiteral("synchronized"), QStringLiteral("this"), QStringLiteral("throw"),
        QStringLiteral("throws"), QStringLiteral("transient"), QStringLiteral("true"), QStringLiteral("try"),
        QStringLiteral("typealias"), QStringLiteral("typeof"), QStringLiteral("val"), QStringLiteral("var"),
        QStringLiteral("void"), QStringLiteral("volatile"), QStringLiteral("when"), QStringLiteral("while"),
        QStringLiteral("_") };
    // A function-local static, so the set is built once, on first use.
    return words;
}

// Escapes free text as a JSON string literal, quotes included. The text is wrapped in a
// one-element array so that any string can be serialised, then the brackets are cut off: Shop "A"
// becomes ["Shop \"A\""], and the result is "Shop \"A\"".
QString jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Builds a JSON-style array of enum names, such as ["email", "phone"], or [] for no modes. The
// names are not escaped, because they come from enumName and not from user text.
QString jsonNames(const QList<LoginWith>& modes)
{
    QStringList names;
    for (LoginWith mode : modes)
        names << QLatin1Char('"') + enumName(mode) + QLatin1Char('"');
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A literal that is valid in both JavaScript and Dart.
QString jsBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Strips one trailing slash, so "a/b/" becomes "a/b". The result can then be passed to removeTree
// and matched against resolved paths.
QString folderOf(const QString& uiDir)
{
    return uiDir.endsWith(QLatin1Char('/')) ? uiDir.chopped(1) : uiDir;
}

// The writes, each on a snapshot of the project. They run off the UI thread.

void writeText(ScaffoldWriter& writer, const QString& path, const QString& text)
{
    // Every written text loses its leading whitespace. defaultAuthRoutes and defaultAuthScreens
    // apply the same transform, so the texts signInIsDefault compares against match what was
    // written.
    writer.write(path, ScaffoldText::withoutLeadingSpace(text).toUtf8());
}

void writeTemplate(ScaffoldWriter& writer, const QString& path)
{
    // Copies a template to the same relative path in the project. Throws ScaffoldException when
    // the template is missing from the resources.
    writeText(writer, path, ScaffoldService::templateText(path));
}

void removeRetired(ScaffoldWriter& writer)
{
    // remove() returns false for files that are already gone, so running this on every pass is
    // harmless.
    for (const QString& path : kRetiredFiles)
        writer.remove(path);
}

// The env file is rebuilt and not copied from a template.
void writeEnvFile(ScaffoldWriter& writer, const VelmoraProject& project)
{
    const QString path = QStringLiteral("api/.env");
    // A missing env file, or a path that is not a plain file, gives nullopt, and ApiEnv::build
    // then receives an empty string.
    const std::optional<QByteArray> existing = writer.read(path);
    const QString text = ApiEnv::build(project, existing ? QString::fromUtf8(*existing) : QString());
    // The user's own secrets live here: readable by its owner only, and never copied aside.
    writer.write(path, text.toUtf8(), { .backUp = false, .mode = 0600 });
}

// The JS and Dart sides of the sign-in options are written together, so the API and the app never
// disagree.
void writeAuthOptionFiles(ScaffoldWriter& writer, const VelmoraProject& project)
{
    writeText(writer, QStringLiteral("api/src/auth/options.g.js"), ScaffoldService::apiAuthOptions(project));
    writeText(writer, QStringLiteral("app/lib/core/auth/auth_options.dart"),
        ScaffoldService::appAuthOptions(project));
}

// Fills the API port into the app's config template.
void writeConfig(ScaffoldWriter& writer, const VelmoraProject& project)
{
    // writeApiPort also calls this, alongside the env file.
    const QString path = QStringLiteral("app/lib/core/config.dart");
    // A port of 0 means none is set. The config then gets 3000, so an unset port gives "3000" in
    // place of {{API_PORT}}.
    writeText(writer, path,
        ScaffoldText::fill(ScaffoldService::templateText(path),
            { { QStringLiteral("{{API_PORT}}"),
                QString::number(project.apiPort == 0 ? 3000 : project.apiPort) } }));
}

// Writes the whole API side. package.json comes first, then the fixed shell templates, the
// database module, the auth and upload routes, the generated access table and models, and finally
// the env file. Callers must make sure project.signIn is set, because it is dereferenced here.
void writeApiFiles(ScaffoldWriter& writer, const VelmoraProject& project)
{
    // Database types other than postgres get the mysql2 dependency and db.mysql.js.
    const bool postgres = project.db.type == DbType::postgres;
    const QString dbDependencies = postgres
        ? QStringLiteral("    \"pg\": \"^8.13.1\",\n    \"pg-hstore\": \"^2.3.4\",")
        : QStringLiteral("    \"mysql2\": \"^3.11.5\",");
    // The ".in" template is filled in and written without the suffix.
    writeText(writer, QStringLiteral("api/package.json"),
        ScaffoldText::fill(ScaffoldService::templateText(QStringLiteral("api/package.json.in")),
            { { QStringLiteral("{{APP_SLUG}}"), ScaffoldService::slug(project) },
                { QStringLiteral("{{DB_DEPENDENCIES}}"), dbDependencies } }));
    // The template is stored as "gitignore", without its dot, and written as ".gitignore".
    writeText(writer, QStringLiteral("api/.gitignore"),
        ScaffoldService::templateText(QStringLiteral("api/gitignore")));
    for (const QString& path : kApiShell)
        writeTemplate(writer, path);
    writeText(writer, QStringLiteral("api/src/db.js"),
        ScaffoldService::templateText(
            postgres ? QStringLiteral("api/src/db.postgres.js") : QStringLiteral("api/src/db.mysql.js")));
    for (const QString& path : kApiShellAfterDb)
        writeTemplate(writer, path);
    writeText(writer, QStringLiteral("api/src/auth/options.g.js"), ScaffoldService::apiAuthOptions(project));
    writeTemplate(writer, QStringLiteral("api/src/uploads/router.js"));
    writeTemplate(writer, QStringLiteral("api/src/routes/index.js"));
    // writeOnce keeps the user's edited auth routes. The default text is only written when the
    // file, or even a dangling link at that path, is absent.
    writer.writeOnce(project.signIn->apiFile(), ScaffoldService::defaultAuthRoutes().toUtf8());
    removeRetired(writer);
    GeneratedFiles::writeApiAccess(writer, project);
    GeneratedFiles::writeModels(writer, project);
    // Last, so the env file reflects the same project snapshot as everything above it.
    writeEnvFile(writer, project);
}

// Writes the app side on top of flutter create's output. The config and branding go before the
// other core files, the sign-in entry screen is written only once, and the router is generated
// last.
void writeAppShellFiles(ScaffoldWriter& writer, const VelmoraProject& project)
{
    writeTemplate(writer, QStringLiteral("app/analysis_options.yaml"));
    writeTemplate(writer, QStringLiteral("app/lib/main.dart"));
    writeConfig(writer, project);
    GeneratedFiles::writeBranding(writer, project);
    for (const QString& path : kAppShellAfterBranding)
        writeTemplate(writer, path);
    writeText(writer, QStringLiteral("app/lib/core/auth/auth_options.dart"),
        ScaffoldService::appAuthOptions(project));
    writeTemplate(writer, QStringLiteral("app/lib/core/system_pages.dart"));
    // As in writeApiFiles, the user's sign-in screens survive upgrades.
    writer.writeOnce(project.signIn->entryFile(), ScaffoldService::defaultAuthScreens().toUtf8());
    removeRetired(writer);
    GeneratedFiles::writeRouter(writer, project);
}

} // namespace

// The writer is held in a shared_ptr so that the off-thread job in files() can hold its own
// reference to it.
ScaffoldService::ScaffoldService(VelmoraProject& project, QPointer<ProcessStopper> stopper)
    : m_project(project)
    , m_stopper(std::move(stopper))
    , m_writer(std::make_shared<ScaffoldWriter>(project.folder))
{ }

ScaffoldService::~ScaffoldService() = default;

// Names --------------------------------------------------------------------------------------------

QString ScaffoldService::slug(const VelmoraProject& project)
{
    // Underscores from slugify become hyphens, the form npm expects in package names.
    return slugify(project.name).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Uses project.name when appName is empty. The result is what apiAuthOptions writes as APP_NAME.
QString ScaffoldService::title(const VelmoraProject& project)
{
    // Control characters and line breaks have no place in a window title, a manifest or a label.
    QString title = project.appName.isEmpty() ? project.name : project.appName;
    // Removes control characters and the two Unicode separators, but keeps ordinary spaces.
    title.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    });
    return title;
}

QString ScaffoldService::organisation(const VelmoraProject& project)
{
    // Underscores are removed rather than turned into hyphens, since Java package segments allow
    // neither hyphens nor, here, underscores.
    QString segment = slugify(project.name).remove(QLatin1Char('_'));
    // A Java package segment cannot start with a digit or be a keyword.
    if (segment.front().isDigit() || reservedWords().contains(segment))
        segment.prepend(QLatin1Char('a'));
    // A segment "2go" or "class" becomes "a2go" or "aclass", which gives "com.a2go" or
    // "com.aclass".
    return QStringLiteral("com.") + segment;
}

// Templates and generated texts --------------------------------------------------------------------

QString ScaffoldService::templateText(const QString& name)
{
    // Templates come from the Qt resource system under :/scaffold/, so a path missing from the
    // resources fails to open.
    QFile file(QStringLiteral(":/scaffold/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw ScaffoldException(QStringLiteral("This studio is missing its template %1.").arg(name));
    return QString::fromUtf8(file.readAll());
}

QString ScaffoldService::defaultAuthRoutes()
{
    // signInIsDefault compares files against this exact text, so resetSignIn and writeOnce must
    // write this same result.
    return ScaffoldText::withoutLeadingSpace(templateText(QStringLiteral("api/src/routes/auth.js")));
}

QString ScaffoldService::defaultAuthScreens()
{
    return ScaffoldText::withoutLeadingSpace(
        templateText(QStringLiteral("app/lib/features/auth/auth_page.dart")));
}

// The JS module of sign-in options. The project title goes through jsonString because it is free
// text, and the lists and flags are built with the helpers above.
QString ScaffoldService::apiAuthOptions(const VelmoraProject& project)
{
    const AuthOptions& options = project.authOptions;
    // The multi-argument arg() replaces %1 to %6 in one pass, so a title that contains "%2" is not
    // substituted again.
    return QStringLiteral(
        "// Written by Velmora from the project's authentication options: change them\n"
        "// in Velmora (Authentication options), not here.\n"
        "\n"
        "export const APP_NAME = %1;\n"
        "\n"
        "export const AUTH_OPTIONS = Object.freeze({\n"
        "  /** What people sign in with, in this order: email, username, phone. */\n"
        "  loginWith: Object.freeze(%2),\n"
        "  /** What the registration form asks for besides name and password. */\n"
        "  registerWith: Object.freeze(%3),\n"
        "  /** Whether a forgotten password can be reset with a one-time code. */\n"
        "  forgotPassword: %4,\n"
        "  /** Whether people can sign in with a one-time code instead of their password. */\n"
        "  otpLogin: %5,\n"
        "  /** Whether signed-in people can change their password. */\n"
        "  changePassword: %6,\n"
        "});\n")
        .arg(jsonString(title(project)), jsonNames(options.modes()),
            jsonNames(project.registerWithFor(options)), jsBool(options.forgotPassword),
            jsBool(options.otpLogin), jsBool(options.changePassword));
}

// The Dart counterpart of apiAuthOptions. It also reports which optional account columns exist.
QString ScaffoldService::appAuthOptions(const VelmoraProject& project)
{
    const AuthOptions& options = project.authOptions;
    // Without auth info every column name is empty, so authHasUsername, authHasPhone and
    // authHasPhoto are all false.
    const AuthInfo auth = project.auth.value_or(AuthInfo());
    return QStringLiteral(
        "// Written by Velmora from the project's authentication options: change them\n"
        "// in Velmora (Authentication options), not here.\n"
        "\n"
        "/// What people sign in with, in this order: email, username, phone.\n"
        "const List<String> authLoginWith = %1;\n"
        "\n"
        "/// What the registration form asks for besides name and password.\n"
        "const List<String> authRegisterWith = %2;\n"
        "\n"
        "const bool authForgotPassword = %3;\n"
        "const bool authOtpLogin = %4;\n"
        "const bool authChangePassword = %5;\n"
        "\n"
        "/// Whether the accounts table has these columns.\n"
        "const bool authHasUsername = %6;\n"
        "const bool authHasPhone = %7;\n"
        "const bool authHasPhoto = %8;\n"
        "\n"
        "/// The label of a sign-in field.\n"
        "String authFieldLabel(String key) => switch (key) {\n"
        "      'email' => 'Email',\n"
        "      'username' => 'Username',\n"
        "      'phone' => 'Phone number',\n"
        "      _ => key,\n"
        "    };\n"
        "\n"
        "/// What the sign-in field asks for: \"Email\", \"Email or username\", \"Email, username or phone "
        "number\".\n"
        "String get authLoginLabel {\n"
        "  final labels = [\n"
        "    for (var i = 0; i < authLoginWith.length; i++)\n"
        "      i == 0 ? authFieldLabel(authLoginWith[i]) : authFieldLabel(authLoginWith[i]).toLowerCase(),\n"
        "  ];\n"
        "  if (labels.isEmpty) return 'Email';\n"
        "  if (labels.length == 1) return labels.first;\n"
        "  return '${labels.sublist(0, labels.length - 1).join(', ')} or ${labels.last}';\n"
        "}\n")
        .arg(jsonNames(options.modes()), jsonNames(project.registerWithFor(options)),
            jsBool(options.forgotPassword), jsBool(options.otpLogin), jsBool(options.changePassword),
            jsBool(!auth.usernameColumn.isEmpty()), jsBool(!auth.phoneColumn.isEmpty()),
            jsBool(!auth.photoColumn.isEmpty()));
}

// Jobs ---------------------------------------------------------------------------------------------

/// Counts nested operations, so that the backups of a whole job are announced once, at its end.
struct ScaffoldService::Job {
    // Each public operation and each files() call makes one Job. Only the destructor that brings
    // the depth back to zero announces, so a write inside scaffoldAll stays quiet until
    // scaffoldAll ends.
    explicit Job(ScaffoldService& service)
        : service(service)
    {
        ++service.m_depth;
    }
    // Inside a coroutine the Job lives in the coroutine frame. It is destroyed when the coroutine
    // finishes, whether it returns or throws, so backups made before a failure are still
    // announced.
    ~Job()
    {
        if (--service.m_depth == 0)
            service.announceBackups();
    }
    ScaffoldService& service;
};

void ScaffoldService::announceBackups()
{
    // m_announced is the number of backups already shown. A toast appears only when the list has
    // grown, and backupNotice then names every backup of this writer.
    if (m_writer->backedUp().size() == m_announced)
        return;
    m_announced = m_writer->backedUp().size();
    Toasts::info(m_writer->backupNotice());
}

// Every file job funnels through here, and each one owns a Job.
QCoro::Task<> ScaffoldService::files(std::function<void(ScaffoldWriter&, const VelmoraProject&)> work)
{
    Job job(*this);
    // The init-capture copies the project, so the off-thread work sees the project as it was at
    // the call, not later UI-thread edits. The writer shared_ptr is copied too.
    auto run = [writer = m_writer, snapshot = m_project, work = std::move(work)] {
        try {
            work(*writer, snapshot);
        } catch (...) {
            // What was written before the failure is still recorded.
            writer->finish();
            // The exception is rethrown and reaches the awaiting coroutine through offThread.
            throw;
        }
        // finish() saves the file record only if it changed.
        writer->finish();
    };
    co_await offThread(std::move(run));
}

// writeApiFiles, writeAppShellFiles and resetSignIn dereference signIn, so each of their callers
// runs this first.
void ScaffoldService::ensureSignInPage()
{
    if (!m_project.signIn)
        m_project.signIn = PageSpec::signIn();
}

// Runs one tool command in its own session, with the job's timeout and stopper. Every outcome
// other than success becomes a ScaffoldException: `label` names the command, and `failure` is the
// message for a non-zero exit.
QCoro::Task<> ScaffoldService::run(
    QString label, QString failure, QString program, QStringList arguments, QString folder)
{
    ProcessOptions options;
    options.workingDirectory = folder;
    options.newSession = true;
    options.timeout = m_commandTimeout;
    options.stopper = m_stopper;
    const ProcessResult result = co_await runProcess(program, arguments, options);
    // A stop is checked first, so a closing workspace reports "was stopped" rather than a timeout
    // or failure.
    if (result.stopped)
        throw ScaffoldException(QStringLiteral("%1 was stopped.").arg(label));
    // Nothing was printed, so the process's error string is the only message.
    if (!result.started)
        throw ScaffoldException(result.errorString);
    // Standard output and error are joined for the exception's output.
    const QString output = QString::fromUtf8(result.standardOutput) + QLatin1Char('\n')
        + QString::fromUtf8(result.standardError);
    if (result.timedOut) {
        // The timeout is truncated to whole minutes: 15 minutes reports "in 15 minutes", while 30
        // seconds gives 0 and the "in time" wording.
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(m_commandTimeout).count();
        throw ScaffoldException(minutes >= 1
                ? QStringLiteral("%1 did not finish in %2 minutes.").arg(label).arg(minutes)
                : QStringLiteral("%1 did not finish in time.").arg(label),
            output);
    }
    if (!result.succeeded())
        throw ScaffoldException(failure, output);
}

QCoro::Task<> ScaffoldService::createFlutterApp()
{
    // An existing pubspec means the app was already created, so a repeated build after a failure
    // does not run flutter create again.
    if (QFileInfo::exists(m_project.resolve(QStringLiteral("app/pubspec.yaml"))))
        co_return;
    const QStringList arguments { QStringLiteral("create"), QStringLiteral("--project-name"),
        QStringLiteral("app"), QStringLiteral("--org"), organisation(m_project),
        QStringLiteral("--platforms"), QStringLiteral("android,ios,web,windows,macos,linux"),
        QStringLiteral("app") };
    co_await run(QStringLiteral("flutter create"),
        QStringLiteral("flutter create failed. Is Flutter on the PATH?"), QStringLiteral("flutter"),
        arguments, m_project.folder);
    // Deletes the sample widget test that flutter create writes.
    auto removeSample = [](ScaffoldWriter& writer, const VelmoraProject&) {
        writer.remove(QStringLiteral("app/test/widget_test.dart"));
    };
    co_await files(removeSample);
}

QCoro::Task<> ScaffoldService::npmInstall()
{
    const QStringList arguments { QStringLiteral("install"), QStringLiteral("--no-audit"),
        QStringLiteral("--no-fund") };
    co_await run(QStringLiteral("npm install"), QStringLiteral("npm install failed. Is Node.js installed?"),
        QStringLiteral("npm"), arguments, m_project.apiDir());
}

QCoro::Task<> ScaffoldService::pubGet()
{
    const QStringList arguments { QStringLiteral("pub"), QStringLiteral("get") };
    co_await run(QStringLiteral("flutter pub get"), QStringLiteral("flutter pub get failed."),
        QStringLiteral("flutter"), arguments, m_project.appDir());
}

// Every step must succeed before the project is marked scaffolded. A throw leaves scaffolded
// false, so the next attempt is again a first build.
QCoro::Task<> ScaffoldService::scaffoldAll(Progress progress)
{
    Job job(*this);
    // The first build replaces what flutter create made without keeping copies.
    m_writer->setBackUps(m_project.scaffolded);
    progress(QStringLiteral("Writing the Express API"));
    // The API comes before npm install because it writes api/package.json.
    co_await writeApi();
    progress(QStringLiteral("Installing API packages (npm install)"));
    co_await npmInstall();
    progress(QStringLiteral("Creating the Flutter app (flutter create)"));
    // flutter create comes before the app shell so the shell can overwrite its main.dart and
    // related files.
    co_await createFlutterApp();
    progress(QStringLiteral("Writing the Flutter app shell"));
    co_await writeAppShell();
    progress(QStringLiteral("Fetching Flutter packages (flutter pub get)"));
    co_await pubGet();
    m_project.scaffolded = true;
    m_project.scaffoldVersion = kVersion;
    co_await m_project.save();
}

// Follows the same order as scaffoldAll without flutter create, and it leaves the writer's backup
// setting as it is.
QCoro::Task<> ScaffoldService::upgrade(Progress progress)
{
    Job job(*this);
    progress(QStringLiteral("Updating the Express API"));
    co_await writeApi();
    progress(QStringLiteral("Installing API packages (npm install)"));
    co_await npmInstall();
    progress(QStringLiteral("Updating the Flutter app shell"));
    co_await writeAppShell();
    progress(QStringLiteral("Fetching Flutter packages (flutter pub get)"));
    co_await pubGet();
    m_project.scaffoldVersion = kVersion;
    co_await m_project.save();
}

QCoro::Task<> ScaffoldService::writeApi()
{
    ensureSignInPage();
    co_await files(writeApiFiles);
}

QCoro::Task<> ScaffoldService::writeAppShell()
{
    ensureSignInPage();
    co_await files(writeAppShellFiles);
}

QCoro::Task<> ScaffoldService::writeApiEnv()
{
    co_await files(writeEnvFile);
}

// The port lives in both the API's env file and the app's config, so both are rewritten together.
QCoro::Task<> ScaffoldService::writeApiPort()
{
    auto write = [](ScaffoldWriter& writer, const VelmoraProject& project) {
        writeEnvFile(writer, project);
        writeConfig(writer, project);
    };
    co_await files(write);
}

QCoro::Task<> ScaffoldService::writeAuthOptions()
{
    co_await files(writeAuthOptionFiles);
}

QCoro::Task<> ScaffoldService::writeAuthFiles()
{
    auto write = [](ScaffoldWriter& writer, const VelmoraProject& project) {
        writeEnvFile(writer, project);
        writeAuthOptionFiles(writer, project);
    };
    co_await files(write);
}

QCoro::Task<> ScaffoldService::writeModels()
{
    co_await files(GeneratedFiles::writeModels);
}

QCoro::Task<> ScaffoldService::writeSchemaFiles()
{
    auto write = [](ScaffoldWriter& writer, const VelmoraProject& project) {
        writeEnvFile(writer, project);
        GeneratedFiles::writeModels(writer, project);
        writeAuthOptionFiles(writer, project);
    };
    co_await files(write);
}

QCoro::Task<> ScaffoldService::writeRouter()
{
    co_await files(GeneratedFiles::writeRouter);
}

QCoro::Task<> ScaffoldService::writeApiAccess()
{
    co_await files(GeneratedFiles::writeApiAccess);
}

QCoro::Task<> ScaffoldService::writeBranding()
{
    co_await files(GeneratedFiles::writeBranding);
}

QCoro::Task<> ScaffoldService::writeAppIcons()
{
    // Wrapped in a lambda so the call takes the signature that files() expects.
    co_await files([](ScaffoldWriter& writer, const VelmoraProject& project) {
        LauncherIcons::writeAppIcons(writer, project);
    });
}

QCoro::Task<> ScaffoldService::writeNativeNames()
{
    co_await files(GeneratedFiles::writeNativeNames);
}

// The whole sign-in UI folder is deleted and rebuilt from the defaults, and the API routes file is
// overwritten too.
QCoro::Task<> ScaffoldService::resetSignIn()
{
    ensureSignInPage();
    // The user confirmed the reset: their sign-in files go without copies.
    auto reset = [](ScaffoldWriter& writer, const VelmoraProject& project) {
        // Backups are switched off only inside this job, then switched back on for later jobs on
        // the same writer.
        writer.setBackUps(false);
        writer.removeTree(folderOf(project.signIn->uiDir()));
        // write rather than writeOnce, so the user's versions are replaced.
        writer.write(project.signIn->apiFile(), defaultAuthRoutes().toUtf8());
        writer.write(project.signIn->entryFile(), defaultAuthScreens().toUtf8());
        writer.setBackUps(true);
    };
    co_await files(reset);
    // The project records the sign-in page as generated again, and is saved.
    m_project.signIn = PageSpec::signIn(PageStatus::generated);
    co_await m_project.save();
}

// True only when the UI folder holds nothing but the entry file, searched recursively and counting
// hidden files, and both the entry file and the API routes file match the default texts exactly.
// This runs on the calling thread and reads the disk directly, not through the writer.
bool ScaffoldService::signInIsDefault() const
{
    const PageSpec page = m_project.signIn.value_or(PageSpec::signIn());
    const QString folder = m_project.resolve(folderOf(page.uiDir()));
    if (!QFileInfo(folder).isDir())
        return false;
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir::cleanPath(it.next());
    // Any extra file, or an entry file at another path, means the user has added or moved screens.
    if (found.size() != 1 || found.front() != QDir::cleanPath(m_project.resolve(page.entryFile())))
        return false;
    const auto text = [&](const QString& path) -> std::optional<QString> {
        QFile file(m_project.resolve(path));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    };
    // A file that cannot be read gives nullopt, which never equals a default text, so the result
    // is false.
    return text(page.apiFile()) == defaultAuthRoutes() && text(page.entryFile()) == defaultAuthScreens();
}

} // namespace Velmora
