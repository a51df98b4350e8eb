#include "test_support.h"

#include "core/credential_store.h"
#include "core/key_value_store.h"
#include "core/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace Velmora::Test {

IsolatedStores::IsolatedStores()
{
    KeyValueStore::initialise(m_dir.filePath(QStringLiteral("settings.ini")));
    CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
}

IsolatedStores::~IsolatedStores()
{
    CredentialStore::setInstance(nullptr);
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString supportDir()
{
    return qEnvironmentVariable("VELMORA_TEST_SUPPORT_DIR");
}

QString createFlutterApp(const QString& folder)
{
    QDir().mkpath(folder);
    ProcessOptions options;
    options.workingDirectory = folder;
    const ProcessResult created = await(runProcess(QDir(supportDir()).filePath(QStringLiteral("bin/flutter")),
        { QStringLiteral("create"), QStringLiteral("--project-name"), QStringLiteral("app"),
            QStringLiteral("--org"), QStringLiteral("com.bobshop"), QStringLiteral("--platforms"),
            QStringLiteral("android,ios,web,windows,macos,linux"), QStringLiteral("app") },
        options));
    if (created.succeeded())
        return {};
    const QString error = QString::fromUtf8(created.standardError);
    return error.isEmpty() ? QStringLiteral("flutter create failed") : error;
}

std::optional<QUrl> serverAddress(const char* variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        return std::nullopt;
    return QUrl(value);
}

PoolHold::PoolHold()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    m_threads = pool->maxThreadCount();
    for (int i = 0; i < m_threads; ++i)
        pool->start([semaphore = m_semaphore] { semaphore->acquire(); });
}

void PoolHold::release()
{
    m_semaphore->release(m_threads);
    m_threads = 0;
}

QString describeToast(Toasts::Kind kind, const QString& title, const QString& description)
{
    const QString name = kind == Toasts::Kind::info ? QStringLiteral("info")
        : kind == Toasts::Kind::success             ? QStringLiteral("success")
                                                    : QStringLiteral("error");
    return name + QStringLiteral(": ") + title
        + (description.isEmpty() ? QString() : QStringLiteral(" | ") + description);
}

} // namespace Velmora::Test
