#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace Velmora {

/// Where secrets live: the session token, database passwords, remembered passwords.
/// Entries are texts under a key, in the user's credential store (service "Velmora").
/// Reads and writes never throw: when the system store does not answer, a secret stays in
/// memory for this session and `unavailable` is emitted once so the user can be told.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    static CredentialStore& instance();
    /// Replaces the process-wide store (start-up installs the system one; tests a memory one).
    static void setInstance(std::unique_ptr<CredentialStore> store);

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

Q_SIGNALS:
    void unavailable(const QString& reason);
};

/// Keeps entries in memory only. Tests use it; so does the system store as its fallback.
class MemoryCredentialStore : public CredentialStore {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QHash<QString, QString>& entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};

/// The user's credential store through QtKeychain (Secret Service on Linux, Keychain on macOS).
class SystemCredentialStore : public CredentialStore {
    Q_OBJECT
public:
    explicit SystemCredentialStore(QString service = QStringLiteral("Velmora"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool isAvailable() const { return m_available; }

private:
    void fallBack(const QString& reason);

    QString m_service;
    bool m_available = true;
    QHash<QString, std::optional<QString>> m_memory; // entries kept here once the system store failed
};

} // namespace Velmora
