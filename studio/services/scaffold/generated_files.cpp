#include "services/scaffold/generated_files.h"

#include "models/enum_traits.h"
#include "services/scaffold/app_icons.h"
#include "services/scaffold/models_generator.h"
#include "services/scaffold/router_generator.h"
#include "services/scaffold/scaffold_service.h"
#include "services/scaffold/scaffold_writer.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace Velmora::GeneratedFiles {

namespace {
constexpr quint32 kDefaultSeed = 0x3F51B5;

QString fill(QString text, const QList<std::pair<QString, QString>>& values)
{
    for (const auto& [placeholder, value] : values)
        text.replace(placeholder, value);
    return text;
}

QString trimmedStart(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}
} // namespace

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
    const QString folder = QString::fromLatin1(ModelsGenerator::kFolder);
    const ModelFiles files = ModelsGenerator::build(project.tables);
    QStringList present;
    for (const QString& name : writer.files(folder.chopped(1))) {
        if (name.endsWith(QLatin1String(".js")))
            present << name;
    }
    for (const QString& stale : ModelsGenerator::staleFiles(present, files))
        writer.remove(folder + stale);
    for (const auto& [path, text] : files)
        writer.write(path, text.toUtf8());
}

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
    for (const QString& name : writer.files(QStringLiteral("app/assets"))) {
        if (QFileInfo(name).completeBaseName() == QLatin1String("logo"))
            writer.remove(QStringLiteral("app/assets/") + name);
    }
    if (!asset.isEmpty()) {
        if (const std::optional<QByteArray> logo = writer.read(project.logo))
            writer.write(QStringLiteral("app/") + asset, *logo, { .backUp = false, .mode = std::nullopt });
    }

    const QString title = ScaffoldService::title(project);
    const QString assets = asset.isEmpty() ? QString() : QStringLiteral("  assets:\n    - ") + asset + QLatin1Char('\n');
    QString pubspec = fill(ScaffoldService::templateText(QStringLiteral("app/pubspec.yaml")),
        { { QStringLiteral("{{APP_TITLE}}"), QString(title).replace(QLatin1Char('"'), QLatin1Char('\'')) },
            { QStringLiteral("{{APP_VERSION}}"), project.appVersion } });
    pubspec.replace(QStringLiteral("{{ASSETS}}\n"), assets);
    writer.write(QStringLiteral("app/pubspec.yaml"), trimmedStart(pubspec).toUtf8());

    const quint32 seed = parseHexColor(project.seedColor).value_or(kDefaultSeed);
    const QString theme = fill(ScaffoldService::templateText(QStringLiteral("app/lib/core/theme.dart")),
        { { QStringLiteral("{{SEED_COLOR}}"),
              QStringLiteral("0xFF") + QStringLiteral("%1").arg(seed, 6, 16, QLatin1Char('0')).toUpper() },
            { QStringLiteral("{{LOGO_ASSET}}"),
                asset.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + asset + QLatin1Char('\'') },
            { QStringLiteral("{{UI_STYLE}}"), enumName(project.uiStyle.value_or(UiStyle::materialYou)) },
            { QStringLiteral("{{THEME_MODE}}"), enumName(project.themeMode) },
            { QStringLiteral("{{THEME_SWITCH}}"), project.themeSwitch ? QStringLiteral("true") : QStringLiteral("false") },
            { QStringLiteral("{{NOTICE_STYLE}}"), enumName(project.noticeStyle) },
            { QStringLiteral("{{PAGE_TRANSITION}}"), enumName(project.transition) } });
    writer.write(QStringLiteral("app/lib/core/theme.dart"), trimmedStart(theme).toUtf8());
    writer.write(QStringLiteral("app/lib/core/icons.dart"), trimmedStart(appIconsFile(project.iconSet)).toUtf8());
}

} // namespace Velmora::GeneratedFiles
