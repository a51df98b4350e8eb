/*
 * Turns the project record into and out of its JSON file and moves it between disk and credential
 * store. fromJson reads leniently: unknown enum names become unset or a fallback, bad uids and app
 * versions are replaced, and non-object tables and prompts are skipped. A non-object page, though,
 * raises ProjectException, which readFile wraps with the file's name. load runs readFile on
 * another thread, fills the database password from the credential store when the file lacks one,
 * and rewrites the file at once if the uid was replaced. save snapshots the record, writes the
 * file atomically off thread, then stores the password. Also here: path checks, page lookup and
 * the registration identifiers.
 */
#include "models/project.h"

#include "core/credential_store.h"
#include "core/off_thread.h"
#include "core/secure_random.h"
#include "io_utils.h"
#include "models/json_fields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Velmora {

using namespace JsonRead;
using namespace JsonFields;

namespace {

// A missing or non-array "pages" key gives an empty list. A non-object element, however, throws
// instead of being skipped.
QList<PageSpec> pagesFrom(const Json& object)
{
    QList<PageSpec> pages;
    const Json* list = find(object, "pages");
    if (!list || !list->is_array())
        return pages;
    for (const Json& element : *list) {
        if (!element.is_object())
            throw ProjectException("A page is not an object.");
        pages.append(PageSpec::fromJson(element));
    }
    return pages;
}

// Error messages show paths with the platform's separators.
QString fileLabel(const QString& file)
{
    return QDir::toNativeSeparators(file);
}

} // namespace

// AppDesign ---------------------------------------------------------------------------------------

AppDesign AppDesign::of(const VelmoraProject& project)
{
    // Aggregate initialisation is positional, so this list must follow AppDesign's member order. A
    // design field added there must also be added here and in applyTo.
    return { project.seedColor, project.uiStyle, project.navLayout, project.signInLayout, project.iconSet,
        project.noticeStyle, project.transition, project.themeMode, project.themeSwitch };
}

void AppDesign::applyTo(VelmoraProject& project) const
{
    project.seedColor = seedColor;
    project.uiStyle = uiStyle;
    project.navLayout = navLayout;
    project.signInLayout = signInLayout;
    project.iconSet = iconSet;
    project.noticeStyle = noticeStyle;
    project.transition = transition;
    project.themeMode = themeMode;
    project.themeSwitch = themeSwitch;
}

// Identity ----------------------------------------------------------------------------------------

QString VelmoraProject::newUid()
{
    // The 16 random bytes become a version 4 UUID. Byte 6 gets 4 in its high nibble, and byte 8
    // gets its top two bits set to 10.
    QByteArray bytes = SecureRandom::bytes(16);
    bytes[6] = char((uchar(bytes[6]) & 0x0f) | 0x40);
    bytes[8] = char((uchar(bytes[8]) & 0x3f) | 0x80);
    // The 32 hex digits split 8-4-4-4-12, the same shape isValidUid checks.
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4)
        + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

bool VelmoraProject::isValidUid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // The text is lowercased before matching, so an uppercase uid passes. fromJson lowercases the
    // stored uid too.
    return pattern.match(text.toLower()).hasMatch();
}

bool VelmoraProject::validAppVersion(const QString& text)
{
    // Accepts "1.2.3" and "1.2.3+45". Rejects "1.2" and "1.2.3-beta".
    static const QRegularExpression pattern(QStringLiteral("^\\d+\\.\\d+\\.\\d+(\\+\\d+)?$"));
    return pattern.match(text).hasMatch();
}

QString VelmoraProject::passwordKey(const QString& uid)
{
    // The key depends on the uid, so a new uid points at a different credential entry. load relies
    // on this when it moves the password.
    return QStringLiteral("db_password:") + uid;
}

VelmoraProject VelmoraProject::create(const QString& folder)
{
    VelmoraProject project;
    project.uid = newUid();
    project.folder = folder;
    // Both dates get the same instant.
    project.createdAt = project.updatedAt = Timestamp::now();
    return project;
}

// JSON --------------------------------------------------------------------------------------------

VelmoraProject VelmoraProject::fromJson(const Json& json, const QString& folder, bool* uidReplaced)
{
    VelmoraProject p;
    p.folder = folder;

    // A missing or malformed uid is replaced with a fresh one. The flag tells readFile and load
    // that the file must be rewritten.
    const QString storedUid = text(json, "uid").toLower();
    const bool keepUid = isValidUid(storedUid);
    p.uid = keepUid ? storedUid : newUid();
    if (uidReplaced)
        *uidReplaced = !keepUid;

    // With no stored name, the folder's last path component is used.
    p.name = text(json, "name", QFileInfo(folder).fileName());
    p.conceptText = text(json, "concept");
    p.appName = text(json, "appName");
    p.frontend = text(json, "frontend", QStringLiteral("flutter"));
    p.backend = text(json, "backend", QStringLiteral("express"));
    p.seedColor = text(json, "seedColor");
    p.logo = text(json, "logo");
    // These three stay unset when the key is missing or the name is unknown. themeMode,
    // noticeStyle and iconSet use their traits' fallbacks instead.
    p.navLayout = tryParseKey<NavLayout>(json, "navLayout");
    p.uiStyle = tryParseKey<UiStyle>(json, "uiStyle");
    p.signInLayout = tryParseKey<SignInLayout>(json, "signInLayout");
    p.authOptions = AuthOptions::fromJson(json.value("authOptions", Json()));
    p.themeMode = parseKey<AppThemeMode>(json, "themeMode");
    p.themeSwitch = notFalse(json, "themeSwitch");
    p.noticeStyle = parseKey<NoticeStyle>(json, "noticeStyle");
    p.iconSet = parseKey<IconSet>(json, "iconSet");
    p.transition = tryParseKey<AppTransition>(json, "transition").value_or(AppTransition::platform);

    if (const Json* db = find(json, "db"); db && db->is_object())
        p.db = DbSettings::fromJson(*db);

    if (const Json* tables = find(json, "tables"); tables && tables->is_array()) {
        for (const Json& table : *tables) {
            if (table.is_object())
                p.tables.append(TableInfo::fromJson(table));
        }
    }
    if (const Json* auth = find(json, "auth"))
        p.auth = AuthInfo::fromJson(*auth);
    p.roles = textList(json, "roles");
    if (const Json* signIn = find(json, "signIn"); signIn && signIn->is_object())
        p.signIn = PageSpec::fromJson(*signIn);
    p.pages = pagesFrom(json);

    if (const Json* prompts = find(json, "prompts"); prompts && prompts->is_array()) {
        for (const Json& prompt : *prompts) {
            if (prompt.is_object())
                p.prompts.append(PromptEntry::fromJson(prompt));
        }
        // Only the newest kMaxPrompts survive. With 250 stored, the first 50 (oldest) are removed.
        if (p.prompts.size() > kMaxPrompts)
            p.prompts.remove(0, p.prompts.size() - kMaxPrompts);
    }

    p.scaffolded = isTrue(json, "scaffolded");
    // For a file without scaffoldVersion, a scaffolded project counts as version 1 and any other
    // as 0.
    p.scaffoldVersion = int(integer(json, "scaffoldVersion").value_or(p.scaffolded ? 1 : 0));
    p.apiPort = int(integer(json, "apiPort").value_or(0));
    if (const Json* deploy = find(json, "deploy"); deploy && deploy->is_object())
        p.deploy = DeployInfo::fromJson(*deploy);
    if (const Json* github = find(json, "github"); github && github->is_object())
        p.github = GitHubInfo::fromJson(*github);

    const QString version = text(json, "appVersion");
    // An app version that fails validAppVersion is reset to "1.0.0+1".
    p.appVersion = validAppVersion(version) ? version : QStringLiteral("1.0.0+1");
    // A missing date becomes the load time. It stays stable only once the record is saved.
    p.createdAt = readTimestamp(json, "createdAt").value_or(Timestamp::now());
    p.updatedAt = readTimestamp(json, "updatedAt").value_or(Timestamp::now());
    return p;
}

Json VelmoraProject::toJson() const
{
    JsonObject json(35);
    // folder is not written. fromJson takes it from its caller, and readFile passes the absolute
    // folder.
    json.add("format", 1)
        .add("uid", uid)
        .add("name", name)
        .add("concept", conceptText)
        .add("appName", appName);
    json.add("frontend", frontend).add("backend", backend).add("seedColor", seedColor).add("logo", logo);
    // An unset choice is written as null, which tryParseKey reads back as none.
    json.add("navLayout", enumJson(navLayout)).add("uiStyle", enumJson(uiStyle));
    json.add("signInLayout", enumJson(signInLayout)).add("authOptions", authOptions.toJson());
    json.add("themeMode", enumName(themeMode)).add("themeSwitch", themeSwitch);
    json.add("noticeStyle", enumName(noticeStyle)).add("iconSet", enumName(iconSet));
    json.add("transition", enumName(transition)).add("db", db.toJson());
    // Absent optional records are written as null.
    json.add("tables", listJson(tables)).add("auth", auth ? auth->toJson() : Json(nullptr));
    json.add("roles", Velmora::toJson(roles)).add("signIn", signIn ? signIn->toJson() : Json(nullptr));
    json.add("pages", listJson(pages)).add("prompts", listJson(prompts));
    json.add("scaffolded", scaffolded).add("scaffoldVersion", scaffoldVersion).add("apiPort", apiPort);
    json.add("deploy", deploy ? deploy->toJson() : Json(nullptr));
    json.add("github", github ? github->toJson() : Json(nullptr));
    json.add("appVersion", appVersion)
        .add("createdAt", createdAt.toIsoLocal())
        .add("updatedAt", updatedAt.toIsoLocal());
    return json.take();
}

QByteArray VelmoraProject::toFileBytes() const
{
    // The file is the JSON with a two-space indent, followed by a final newline.
    return dumpJson(toJson(), 2) + '\n';
}

// Files -------------------------------------------------------------------------------------------

VelmoraProject::FileContents VelmoraProject::readFile(const QString& folder)
{
    const QString path = QDir(folder).filePath(QLatin1String(kFileName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ProjectException(
            QStringLiteral("Could not read %1: %2.").arg(fileLabel(path), file.errorString()).toStdString());
    }
    const QByteArray bytes = file.readAll();
    // A read that fails after a successful open gets the same message as a failed open.
    if (file.error() != QFileDevice::NoError) {
        throw ProjectException(
            QStringLiteral("Could not read %1: %2.").arg(fileLabel(path), file.errorString()).toStdString());
    }

    const auto json = tryParseJson(bytes);
    if (!json)
        throw ProjectException(QStringLiteral("%1 is not valid JSON.").arg(fileLabel(path)).toStdString());
    // Valid JSON that is not an object, such as an array, is reported apart from a parse failure.
    if (!json->is_object()) {
        throw ProjectException(
            QStringLiteral("%1 does not hold a project: its top level is not a JSON object.")
                .arg(fileLabel(path))
                .toStdString());
    }

    FileContents contents;
    // A page error from fromJson is rethrown with the file's name in front, for example "… is not
    // a valid project file. A page is not an object."
    try {
        contents.project = fromJson(*json, QFileInfo(folder).absoluteFilePath(), &contents.uidReplaced);
    } catch (const ProjectException& e) {
        throw ProjectException(QStringLiteral("%1 is not a valid project file. %2")
                                   .arg(fileLabel(path), QString::fromStdString(e.what()))
                                   .toStdString());
    }
    // This is the raw text, before lowercasing or replacement. load uses it to find the credential
    // entry an earlier save may have made.
    contents.storedUid = text(*json, "uid");
    const Json* db = find(*json, "db");
    // Any "password" key in db counts, even an empty one. load then keeps whatever was read with
    // the file and skips the credential store.
    contents.passwordInFile = db && find(*db, "password") != nullptr;
    return contents;
}

namespace {
// An empty password removes the entry instead of storing an empty string.
QCoro::Task<> storePassword(QString key, QString password)
{
    if (password.isEmpty())
        co_await CredentialStore::instance().remove(key);
    else
        co_await CredentialStore::instance().write(key, password);
}
} // namespace

QCoro::Task<VelmoraProject> VelmoraProject::load(QString folder)
{
    // folder is captured by value because the lambda runs on another thread.
    auto read = [folder] { return readFile(folder); };
    FileContents contents = co_await offThread(std::move(read));
    VelmoraProject project = std::move(contents.project);

    if (!contents.passwordInFile) {
        // An invalid uid may still name the entry that an earlier save made.
        const QString key = passwordKey(contents.uidReplaced ? contents.storedUid : project.uid);
        // An empty stored uid names no entry, so the lookup is skipped. A password that is not
        // found becomes an empty string.
        if (!contents.uidReplaced || !contents.storedUid.isEmpty()) {
            const std::optional<QString> stored = co_await CredentialStore::instance().read(key);
            project.db.password = stored.value_or(QString());
        }
    }
    // The file is written directly rather than through save(), so updatedAt keeps its stored
    // value. The password is then copied to the new uid's key. The old entry is not removed here.
    if (contents.uidReplaced) {
        // The new uid must reach the disk now, or the next load would make another one.
        const QByteArray bytes = project.toFileBytes();
        const QString file = project.projectFile();
        auto write = [file, bytes] { writeBytesAtomically(file, bytes); };
        co_await offThread(std::move(write));
        co_await storePassword(passwordKey(project.uid), project.db.password);
    }
    co_return project;
}

QCoro::Task<> VelmoraProject::save()
{
    // Stamped before the snapshot, so the written file holds the new time.
    updatedAt = Timestamp::now();
    // Everything the write needs is taken now: the record may change or go away meanwhile.
    const QByteArray bytes = toFileBytes();
    const QString file = projectFile();
    const QString key = passwordKey(uid);
    const QString password = db.password;

    auto write = [file, bytes] { writeBytesAtomically(file, bytes); };
    co_await offThread(std::move(write));
    // The password is stored only after the file write returns. If the write throws, the
    // credential store is left as it was.
    co_await storePassword(key, password);
}

QString VelmoraProject::projectFile() const
{
    return QDir(folder).filePath(QLatin1String(kFileName));
}
QString VelmoraProject::appDir() const
{
    return QDir(folder).filePath(QStringLiteral("app"));
}
QString VelmoraProject::apiDir() const
{
    return QDir(folder).filePath(QStringLiteral("api"));
}

bool VelmoraProject::isSafeRelativePath(const QString& relative)
{
    // Rejects "", "/etc", "a\b" and text containing NUL.
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1Char('\\'))
        || relative.contains(QChar(0)))
        return false;
    const QStringList segments = relative.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        // An empty segment catches "a//b" and a trailing "/". Any "." or ".." segment also fails,
        // as in "../x".
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

QString VelmoraProject::resolve(const QString& relative) const
{
    if (!isSafeRelativePath(relative)) {
        throw ProjectException(
            QStringLiteral("\"%1\" is not a path inside the project.").arg(relative).toStdString());
    }
    // The path is joined with "/" and then converted, so "api/src/app.js" comes back with native
    // separators.
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + relative);
}

// Pages and prompts -------------------------------------------------------------------------------

QList<PageSpec*> VelmoraProject::codePages()
{
    QList<PageSpec*> result;
    // The pointers refer into this record's signIn and pages. They stay valid only while those are
    // not reassigned or resized.
    if (signIn)
        result.append(&*signIn);
    for (PageSpec& page : pages)
        result.append(&page);
    return result;
}

QList<const PageSpec*> VelmoraProject::codePages() const
{
    QList<const PageSpec*> result;
    if (signIn)
        result.append(&*signIn);
    for (const PageSpec& page : pages)
        result.append(&page);
    return result;
}

PageSpec* VelmoraProject::pageById(const QString& id)
{
    // The sign-in page is checked first, and the first matching id wins. When nothing matches, the
    // result is nullptr.
    for (PageSpec* page : codePages()) {
        if (page->id == id)
            return page;
    }
    return nullptr;
}

const PageSpec* VelmoraProject::pageById(const QString& id) const
{
    // Reuses the non-const lookup, which only reads.
    return const_cast<VelmoraProject*>(this)->pageById(id);
}

void VelmoraProject::addPrompt(const QString& op, const QString& prompt, const QString& target)
{
    // The newest prompt goes at the end, then the oldest are trimmed from the front down to
    // kMaxPrompts.
    prompts.append(PromptEntry { op, prompt, target, Timestamp::now() });
    if (prompts.size() > kMaxPrompts)
        prompts.remove(0, prompts.size() - kMaxPrompts);
}

QList<LoginWith> VelmoraProject::registerWithFor(const AuthOptions& options) const
{
    // Without auth info, or with no table named like info.table, required() is false for every
    // column and only the options choose.
    const AuthInfo info = auth.value_or(AuthInfo());
    const TableInfo* table = nullptr;
    for (const TableInfo& candidate : tables) {
        if (candidate.name == info.table) {
            table = &candidate;
            break;
        }
    }
    const auto required = [&](const QString& columnName) {
        const ColumnInfo* column = table ? table->column(columnName) : nullptr;
        // A column counts as required when it is not nullable, has no known default (hasDefault
        // must be exactly true to count) and is not auto-increment.
        return column && !column->nullable && column->hasDefault != true && !column->autoIncrement;
    };

    EnumSet<LoginWith> result;
    const std::pair<LoginWith, QString> modes[] = { { LoginWith::email, info.emailColumn },
        { LoginWith::username, info.usernameColumn }, { LoginWith::phone, info.phoneColumn } };
    for (const auto& [mode, column] : modes) {
        // A mode with no column mapped is never offered, even if the options ask for it.
        if (column.isEmpty())
            continue;
        if (options.loginWith.contains(mode) || required(column))
            result.insert(mode);
    }
    // Password reset and one-time login need a contact route. If neither email nor phone is
    // present, email is added even when no email column is mapped. Example: options {username}, a
    // nullable email column and forgotPassword give username, then email, returned in declaration
    // order as email, username.
    if ((options.forgotPassword || options.otpLogin) && !result.contains(LoginWith::email)
        && !result.contains(LoginWith::phone))
        result.insert(LoginWith::email);
    return result.values();
}

} // namespace Velmora
