/*
 * Writes or patches the generated Flutter app's and API's files that follow from project settings.
 * These are the native app names on each platform, the router and API access files, the model
 * files, and the branding: logo asset, pubspec, theme, icons and launcher icons. Every file goes
 * through a ScaffoldWriter. A file is either written whole from generator output or a filled
 * template, or patched in place with regular expressions whose capture groups keep the text around
 * the value. writeBranding finishes by calling writeNativeNames, so one branding pass also
 * refreshes every platform title.
 */
#include "services/scaffold/generated_files.h"

#include "core/json.h"
#include "models/enum_traits.h"
#include "services/scaffold/app_icons.h"
#include "services/scaffold/launcher_icons.h"
#include "services/scaffold/models_generator.h"
#include "services/scaffold/router_generator.h"
#include "services/scaffold/scaffold_service.h"
#include "services/scaffold/scaffold_text.h"
#include "services/scaffold/scaffold_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace Velmora::GeneratedFiles {

namespace {
// Used when the project's seed colour is not six hex digits. It is emitted as `0xFF3F51B5`.
constexpr quint32 kDefaultSeed = 0x3F51B5;

/// The text with the first match of `pattern` replaced: its capture 1 (the part kept before the
/// value) followed by `value` and its capture 2 (the part kept after it). The value is taken as
/// it is, with no group references.
QString replaceFirst(const QString& text, const QRegularExpression& pattern, const QString& value)
{
    // Only the first match is replaced. When nothing matches, the text comes back unchanged, so
    // patching a file whose target line was edited away leaves it as it was. For example,
    // `android:label="Old"` with captures `android:label="` and `"` becomes `android:label="New"`.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return text;
    return text.left(match.capturedStart()) + match.captured(1) + value + match.captured(2)
        + text.mid(match.capturedEnd());
}

/// The file's own line break, so a patch keeps Windows line ends.
QString lineEnd(const QString& text)
{
    // A single CRLF anywhere in the file is enough to choose CRLF for the inserted text.
    return text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QRegularExpression pattern(const char* text)
{
    return QRegularExpression(QString::fromLatin1(text));
}
} // namespace

// Keeps only printable ASCII, dropping double quotes and backslashes, so the result can sit inside
// a C or resource-script string literal without escaping. For example, `Café "Ré"` becomes `Caf
// R`. A title with nothing left after trimming becomes "App".
QString plainTitle(const QString& title)
{
    QString plain;
    for (const QChar c : title) {
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E && c != u'"' && c != u'\\')
            plain += c;
    }
    plain = plain.trimmed();
    return plain.isEmpty() ? QStringLiteral("App") : plain;
}

QString xmlTitle(const QString& title)
{
    // Ampersands are replaced first. If they were replaced later, the entities added for quotes
    // and angle brackets would be escaped a second time.
    QString xml = title;
    xml.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return xml;
}

void writeNativeNames(ScaffoldWriter& writer, const VelmoraProject& project)
{
    const QString title = ScaffoldService::title(project);
    const QString xml = xmlTitle(title);
    const QString plain = plainTitle(title);
    const QString slug = ScaffoldService::slug(project);

    writer.patch(QStringLiteral("app/android/app/src/main/AndroidManifest.xml"), [&](const QString& text) {
        return replaceFirst(text, pattern(R"((android:label=")[^"]*("))"), xml);
    });
    // The key stays and its following string is rebuilt on a new tab-indented line in the file's
    // own line ending, closed by capture 2. The display name is only replaced when the key already
    // exists; nothing is added when it is missing.
    writer.patch(QStringLiteral("app/ios/Runner/Info.plist"), [&](const QString& text) {
        return replaceFirst(text, pattern(R"((<key>CFBundleDisplayName</key>)\s*<string>[^<]*(</string>))"),
            lineEnd(text) + QStringLiteral("\t<string>") + xml);
    });
    writer.patch(QStringLiteral("app/web/index.html"), [&](const QString& text) {
        const QString titled = replaceFirst(text, pattern(R"((<title>)[^<]*(</title>))"), xml);
        return replaceFirst(
            titled, pattern(R"((<meta\s+name="apple-mobile-web-app-title"\s+content=")[^"]*("))"), xml);
    });
    writer.patch(QStringLiteral("app/web/manifest.json"), [&](const QString& text) {
        // Parsing is done without exceptions, so malformed JSON gives a discarded value instead of
        // throwing. That file is returned untouched.
        Json manifest = Json::parse(text.toStdString(), nullptr, false);
        if (manifest.is_discarded() || !manifest.is_object())
            return text; // not ours to repair
        manifest["name"] = title.toStdString();
        manifest["short_name"] = title.toStdString();
        // Re-serialising rewrites the whole manifest with four-space indentation and a final
        // newline, so its original layout is not kept.
        return QString::fromStdString(manifest.dump(4)) + QLatin1Char('\n');
    });
    writer.patch(QStringLiteral("app/windows/runner/main.cpp"), [&](const QString& text) {
        // The window title sits inside a wide C++ string literal, so the ASCII-only title is used
        // to stay valid there.
        return replaceFirst(text, pattern(R"((window\.Create\(L")[^"]*("))"), plain);
    });
    writer.patch(QStringLiteral("app/windows/runner/Runner.rc"), [&](const QString& text) {
        QString rc = replaceFirst(text, pattern(R"((VALUE "FileDescription",\s*")[^"]*("))"), plain);
        rc = replaceFirst(rc, pattern(R"((VALUE "ProductName",\s*")[^"]*("))"), plain);
        return replaceFirst(
            rc, pattern(R"((VALUE "OriginalFilename",\s*")[^"]*("))"), slug + QStringLiteral(".exe"));
    });
    // The removal of cached builds below depends on the value this patch returns.
    const bool renamed = writer.patch(QStringLiteral("app/windows/CMakeLists.txt"), [&](const QString& text) {
        return replaceFirst(text, pattern(R"((set\(BINARY_NAME ")[^"]*("\)))"), slug);
    });
    // The next Windows build must configure afresh to pick up the new binary name.
    if (renamed && writer.exists(QStringLiteral("app/build/windows"))) {
        const QString builds = writer.resolve(QStringLiteral("app/build/windows"));
        // Removes CMakeCache.txt from each immediate subfolder, one per build configuration. The
        // folders themselves stay.
        for (const QString& folder : QDir(builds).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            writer.remove(QStringLiteral("app/build/windows/") + folder + QStringLiteral("/CMakeCache.txt"));
    }
}

// Also rewrites the API's access file, which comes from the same project routes, so the app router
// and the API rules change together.
void writeRouter(ScaffoldWriter& writer, const VelmoraProject& project)
{
    writer.write(QStringLiteral("app/lib/app/router.g.dart"), RouterGenerator::build(project).toUtf8());
    writeApiAccess(writer, project);
}

void writeApiAccess(ScaffoldWriter& writer, const VelmoraProject& project)
{
    writer.write(QStringLiteral("api/src/access.g.js"), RouterGenerator::buildApiAccess(project).toUtf8());
}

void writeModels(ScaffoldWriter& writer, const VelmoraProject& project)
{
    // kFolder serves whole as a prefix for file paths, and without its last character as the
    // folder to list. It is therefore expected to end in a separator.
    const QString folder = QString::fromLatin1(ModelsGenerator::kFolder);
    const ModelFiles files = ModelsGenerator::build(project.tables);
    QStringList present;
    // Only `.js` files count as present, so other files in the folder are never taken as stale.
    for (const QString& name : writer.files(folder.chopped(1))) {
        if (name.endsWith(QLatin1String(".js")))
            present << name;
    }
    // Stale model files are removed before the new set is written, so a table that was renamed or
    // dropped leaves no orphan file behind.
    for (const QString& stale : ModelsGenerator::staleFiles(present, files))
        writer.remove(folder + stale);
    for (const auto& [path, text] : files)
        writer.write(path, text.toUtf8());
}

// Returns the logo's path relative to app/, or an empty string when no logo is set, the path is
// unsafe, or the file is absent. The suffix is lower-cased, so `Logo.PNG` gives `assets/logo.png`;
// a file with no suffix gives `assets/logo`.
QString logoAsset(const VelmoraProject& project)
{
    if (project.logo.isEmpty() || !VelmoraProject::isSafeRelativePath(project.logo))
        return {};
    const QFileInfo logo(project.resolve(project.logo));
    if (!logo.isFile())
        return {};
    const QString suffix = logo.suffix().toLower();
    return suffix.isEmpty() ? QStringLiteral("assets/logo") : QStringLiteral("assets/logo.") + suffix;
}

std::optional<quint32> parseHexColor(const QString& text)
{
    // Accepts exactly six hex digits, with or without a leading `#` and surrounding spaces. For
    // example, `#1a2B3c` gives 0x1A2B3C. Three-digit and eight-digit forms give nullopt.
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!sixDigits.match(hex).hasMatch())
        return std::nullopt;
    return hex.toUInt(nullptr, 16);
}

void writeBranding(ScaffoldWriter& writer, const VelmoraProject& project)
{
    const QString asset = logoAsset(project);
    // Deletes every asset whose complete base name is "logo", whatever its extension. Switching
    // from logo.png to logo.svg therefore leaves only the new file.
    for (const QString& name : writer.files(QStringLiteral("app/assets"))) {
        if (QFileInfo(name).completeBaseName() == QLatin1String("logo"))
            writer.remove(QStringLiteral("app/assets/") + name);
    }
    // The source image is read only when logoAsset accepted it. Its bytes are written without a
    // backup and are also passed to the launcher icons below.
    const std::optional<QByteArray> logo = asset.isEmpty() ? std::nullopt : writer.read(project.logo);
    if (logo)
        writer.write(QStringLiteral("app/") + asset, *logo, { .backUp = false, .mode = std::nullopt });

    const QString title = ScaffoldService::title(project);
    const QString assets
        = asset.isEmpty() ? QString() : QStringLiteral("  assets:\n    - ") + asset + QLatin1Char('\n');
    // Inside YAML's double quotes a backslash starts an escape.
    const QString description = QString(title)
                                    .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                    .replace(QLatin1Char('"'), QLatin1Char('\''));
    const QString manifest
        = ScaffoldText::fill(ScaffoldService::templateText(QStringLiteral("app/package_manifest.yaml")),
            { { QStringLiteral("{{APP_TITLE}}"), description },
                { QStringLiteral("{{APP_VERSION}}"), project.appVersion },
                { QStringLiteral("{{ASSETS}}\n"), assets } });
    writer.write(QStringLiteral("app/pubspec.yaml"), ScaffoldText::withoutLeadingSpace(manifest).toUtf8());

    // The colour is written as an opaque ARGB literal. Its six digits are zero-padded and
    // upper-cased, so 0x00FF00 becomes `0xFF00FF00`, and any unparsable colour gives `0xFF3F51B5`.
    const quint32 seed = parseHexColor(project.seedColor).value_or(kDefaultSeed);
    const QString theme = ScaffoldText::fill(
        ScaffoldService::templateText(QStringLiteral("app/lib/core/theme.dart")),
        { { QStringLiteral("{{SEED_COLOR}}"),
              QStringLiteral("0xFF") + QStringLiteral("%1").arg(seed, 6, 16, QLatin1Char('0')).toUpper() },
            { QStringLiteral("{{LOGO_ASSET}}"),
                asset.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + asset + QLatin1Char('\'') },
            { QStringLiteral("{{UI_STYLE}}"), enumName(project.uiStyle.value_or(UiStyle::materialYou)) },
            { QStringLiteral("{{THEME_MODE}}"), enumName(project.themeMode) },
            { QStringLiteral("{{THEME_SWITCH}}"),
                project.themeSwitch ? QStringLiteral("true") : QStringLiteral("false") },
            { QStringLiteral("{{NOTICE_STYLE}}"), enumName(project.noticeStyle) },
            { QStringLiteral("{{PAGE_TRANSITION}}"), enumName(project.transition) } });
    writer.write(
        QStringLiteral("app/lib/core/theme.dart"), ScaffoldText::withoutLeadingSpace(theme).toUtf8());
    writer.write(QStringLiteral("app/lib/core/icons.dart"),
        ScaffoldText::withoutLeadingSpace(appIconsFile(project.iconSet)).toUtf8());
    // Launcher icons receive the logo bytes, or nullopt when there is no usable logo.
    LauncherIcons::writeAppIcons(writer, project, logo);
    writeNativeNames(writer, project);
}

} // namespace Velmora::GeneratedFiles
