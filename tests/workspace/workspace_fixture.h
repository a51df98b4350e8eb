#pragma once

#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "local_service.h"
#include "recording_app_files.h"
#include "test_support.h"

#include <QDir>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace Velmora::Test {

/// A workspace on a project folder of its own that asks its AI questions of a local service,
/// with the built app's shared files recorded instead of written. Toasts, busy labels and the
/// most pages written at once are logged.
class ServiceWorkspace : public QObject {
public:
    ServiceWorkspace(LocalService& service, const QString& token, VelmoraProject project)
        : workspace(std::move(project))
    {
        // Code changes end with a build check: it finds the flutter stand-in, then the real node.
        static const bool standInOnPath = [] {
            const QByteArray bin = QDir(supportDir()).filePath(QStringLiteral("bin")).toLocal8Bit();
            return qputenv("PATH", bin + ':' + qgetenv("PATH"));
        }();
        Q_UNUSED(standInOnPath);
        AiClient::Options options;
        options.baseUrl = service.baseAddress();
        options.token = [this, token]() -> QCoro::Task<QString> {
            if (beforeRequest)
                beforeRequest();
            co_return token;
        };
        options.delay = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        workspace.setAiOptions(options);
        workspace.setDelay(options.delay);
        workspace.setAppFiles(std::make_unique<RecordingAppFiles>(files));
        connect(&Toasts::instance(), &Toasts::posted, this,
            [this](Toasts::Kind kind, const QString& title, const QString& text) {
                toasts << describeToast(kind, title, text);
            });
        connect(&workspace, &WorkspaceController::busyChanged, this, [this] {
            if (!workspace.busy().isEmpty())
                busyLabels << workspace.busy();
        });
        connect(&workspace, &WorkspaceController::revisionChanged, this, [this] {
            int writing = 0;
            for (const PageSpec* page : workspace.project().codePages())
                writing += page->status == PageStatus::generating ? 1 : 0;
            mostWritingAtOnce = std::max(mostWritingAtOnce, writing);
        });
    }

    /// A project-relative file of the project, read from disk.
    QString file(const QString& path) const
    {
        return readText(QDir(workspace.project().folder).filePath(path));
    }
    bool exists(const QString& path) const
    {
        return QFileInfo::exists(QDir(workspace.project().folder).filePath(path));
    }
    bool put(const QString& path, const QString& text) const
    {
        return writeText(QDir(workspace.project().folder).filePath(path), text);
    }

    WorkspaceController workspace;
    std::shared_ptr<AppFilesLog> files = std::make_shared<AppFilesLog>();
    QStringList toasts;
    QStringList busyLabels;
    int mostWritingAtOnce = 0;
    /// Runs as each AI request is about to leave, after the flow read what it sends.
    std::function<void()> beforeRequest;
};

/// A built project in `folder` with the pages given, none of them written.
inline VelmoraProject builtProject(const QString& folder, const QStringList& pageIds)
{
    QDir().mkpath(folder);
    VelmoraProject project = VelmoraProject::create(folder);
    project.name = QStringLiteral("Task Board");
    project.conceptText = QStringLiteral("A task board for a small team.");
    project.scaffolded = true;
    project.scaffoldVersion = 19;
    project.tables = { TableInfo { QStringLiteral("tasks"), {} } };
    for (const QString& id : pageIds) {
        PageSpec page;
        page.id = id;
        page.title = id.front().toUpper() + id.mid(1);
        page.route = QLatin1Char('/') + id;
        project.pages.append(page);
    }
    return project;
}

/// Every page id in the queue file of the service whose steps were not taken yet.
inline QSet<QString> untakenQueues(const LocalService& service)
{
    QSet<QString> keys;
    const Json queued = service.queued();
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (it->is_array() && !it->empty())
            keys.insert(QString::fromStdString(it.key()));
    }
    return keys;
}

/// The built project with these pages, every one of them written.
inline VelmoraProject writtenProject(const QString& folder, const QStringList& pageIds)
{
    VelmoraProject project = builtProject(folder, pageIds);
    for (PageSpec& page : project.pages)
        page.status = PageStatus::generated;
    return project;
}

/// A test class whose tests share one local service, started once with a token; each test gets
/// fresh stores, a fresh folder and an empty answer queue.
class ServiceTestCase : public QObject {
protected:
    /// From initTestCase: false when the service did not come up or gave no token.
    bool startService()
    {
        m_service = std::make_unique<LocalService>();
        if (!m_service->isRunning())
            return false;
        m_token = m_service->issueToken(QStringLiteral("octo"));
        return !m_token.isEmpty();
    }
    /// From init.
    void startTest()
    {
        m_stores = std::make_unique<IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_service->writeScript(QStringLiteral("queue.json"), Json::object());
    }
    /// From cleanup, once the test's own workspace and widgets are gone.
    void endTest()
    {
        Registry::clear();
        m_stores.reset();
    }

    std::unique_ptr<LocalService> m_service;
    QString m_token;
    std::unique_ptr<IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace Velmora::Test
