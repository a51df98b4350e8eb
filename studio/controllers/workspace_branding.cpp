#include "controllers/workspace_controller.h"
#include "core/off_thread.h"
#include "core/toasts.h"
#include "io_utils.h"
#include "services/scaffold/logo_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace Velmora {

namespace {

constexpr const char* kLogoBase = ".velmora/logo";

/// The project's logo file when the record names one that is there.
std::optional<QString> logoFileOf(const VelmoraProject& project)
{
    if (project.logo.isEmpty() || !VelmoraProject::isSafeRelativePath(project.logo))
        return std::nullopt;
    const QString path = project.resolve(project.logo);
    return QFileInfo(path).isFile() ? std::optional(path) : std::nullopt;
}

bool sameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

QCoro::Task<> WorkspaceController::updateBranding(BrandingChange change)
{
    QPointer<WorkspaceController> self(this);
    bool logoChanged = false;
    Action update = [this, change, &logoChanged]() -> QCoro::Task<> {
        const VelmoraProject before = m_project;
        const std::optional<QString> oldLogo = logoFileOf(m_project);

        // The new logo goes in first, next to the old one; the old one goes only once every file
        // that names a logo was written. A source that is the current logo keeps it as it is.
        std::optional<QString> newLogo;
        if (change.logoSource && !(oldLogo && sameFile(*change.logoSource, *oldLogo))) {
            const QString source = *change.logoSource;
            const QString root = m_project.folder;
            // Named, not a temporary in the co_await expression: GCC 12 destroys those twice.
            auto copyIn = [source, root] {
                const LogoFile::Logo logo = LogoFile::read(source);
                const QString relative = QLatin1String(kLogoBase) + QLatin1Char('.') + logo.extension;
                writeBytesAtomically(QDir(root).filePath(relative), logo.bytes);
                return relative;
            };
            newLogo = co_await offThread(std::move(copyIn));
        }

        if (change.appName)
            m_project.appName = change.appName->trimmed();
        if (change.seedColor)
            m_project.seedColor = *change.seedColor;
        if (change.uiStyle)
            m_project.uiStyle = *change.uiStyle;
        if (change.themeMode)
            m_project.themeMode = *change.themeMode;
        if (change.themeSwitch)
            m_project.themeSwitch = *change.themeSwitch;
        if (change.noticeStyle)
            m_project.noticeStyle = *change.noticeStyle;
        if (change.iconSet)
            m_project.iconSet = *change.iconSet;
        if (change.transition)
            m_project.transition = *change.transition;
        if (change.navLayout)
            m_project.navLayout = *change.navLayout;
        const bool dropOld = newLogo || change.removeLogo;
        if (newLogo)
            m_project.logo = *newLogo;
        else if (change.removeLogo)
            m_project.logo.clear();
        logoChanged = dropOld && (oldLogo || newLogo);

        try {
            if (m_project.scaffolded) {
                co_await m_appFiles->writeBranding(m_project);
                co_await m_appFiles->rewriteRouter(m_project);
            }
            co_await _save();
        } catch (...) {
            // The record keeps what the files on disk still say; a logo copied in for nothing goes.
            const QString folder = m_project.folder;
            m_project = before;
            if (newLogo && (!oldLogo || !sameFile(QDir(folder).filePath(*newLogo), *oldLogo)))
                QFile::remove(QDir(folder).filePath(*newLogo));
            bumpRevision();
            throw;
        }
        if (dropOld && oldLogo && !(newLogo && sameFile(m_project.resolve(*newLogo), *oldLogo))) {
            const QString old = *oldLogo;
            auto remove = [old] { QFile::remove(old); };
            co_await offThread(std::move(remove));
        }
        bumpRevision();
    };
    const bool done = co_await _guard(QStringLiteral("Updating the app's look"), update);
    if (!self || !done)
        co_return;
    const bool restartNeeded = m_project.scaffolded && logoChanged;
    Toasts::success(restartNeeded ? QStringLiteral("Saved. A new logo shows after the app restarts.")
                                  : QStringLiteral("Saved"));
    co_await hotReload(true);
}

} // namespace Velmora
