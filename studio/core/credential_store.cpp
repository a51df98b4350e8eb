/*
 * Keeps secrets under text keys behind one process-wide store, created on first use unless one was
 * installed. The memory store is a plain hash. The system store runs QtKeychain jobs with a
 * timeout. On the first failure it stops using the keychain for the rest of the session and emits
 * `unavailable` once. From then on, values go to its own in-memory map, which reads consult first.
 */
#include "core/credential_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace Velmora {

namespace {
std::unique_ptr<CredentialStore> g_store;
// D-Bus gives up after 25 s; a store that takes longer than this is treated as absent.
constexpr std::chrono::seconds kJobTimeout { 30 };

// The job lives on the caller's coroutine frame, so it must not delete itself when it finishes;
// the result is false when it times out.
template<typename JobT> QCoro::Task<bool> finishes(JobT& job)
{
    job.setAutoDelete(false);
    job.start();
    const auto done = co_await qCoro(&job, &QKeychain::Job::finished, kJobTimeout);
    co_return done.has_value();
}

// A missing entry is an answer, not a failure: reading an unknown key gives nothing without
// switching to memory.
bool storeFailed(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}
} // namespace

CredentialStore& CredentialStore::instance()
{
    if (!g_store)
        g_store = std::make_unique<SystemCredentialStore>();
    return *g_store;
}

void CredentialStore::setInstance(std::unique_ptr<CredentialStore> store)
{
    g_store = std::move(store);
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    const auto it = m_entries.constFind(key);
    co_return it == m_entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemoryCredentialStore::write(QString key, QString value)
{
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryCredentialStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

SystemCredentialStore::SystemCredentialStore(QString service)
    : m_service(std::move(service))
{ }

// Only the first failure switches to memory and emits the signal; later calls return at once.
void SystemCredentialStore::fallBack(const QString& reason)
{
    if (!m_available)
        return;
    m_available = false;
    Q_EMIT unavailable(reason);
}

QCoro::Task<std::optional<QString>> SystemCredentialStore::read(QString key)
{
    // A key held in memory wins even while the keychain works; an entry removed while the keychain
    // was failing holds nothing, so it reads as absent.
    if (m_memory.contains(key))
        co_return m_memory.value(key);
    if (!m_available)
        co_return std::nullopt;

    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    if (!co_await finishes(job)) {
        fallBack(tr("The credential store did not answer."));
        co_return std::nullopt;
    }
    if (job.error() == QKeychain::NoError)
        co_return job.textData();
    if (storeFailed(job.error()))
        fallBack(job.errorString());
    co_return std::nullopt;
}

QCoro::Task<> SystemCredentialStore::write(QString key, QString value)
{
    if (m_available) {
        QKeychain::WritePasswordJob job(m_service);
        job.setKey(key);
        job.setTextData(value);
        const bool answered = co_await finishes(job);
        // After a successful write, any older memory copy is dropped so that reads go to the
        // keychain again.
        if (answered && job.error() == QKeychain::NoError) {
            m_memory.remove(key);
            co_return;
        }
        // A failed write still keeps the value, in memory, through the line below.
        fallBack(answered ? job.errorString() : tr("The credential store did not answer."));
    }
    m_memory.insert(key, value);
}

QCoro::Task<> SystemCredentialStore::remove(QString key)
{
    if (m_available) {
        QKeychain::DeletePasswordJob job(m_service);
        job.setKey(key);
        const bool answered = co_await finishes(job);
        if (!answered)
            fallBack(tr("The credential store did not answer."));
        else if (storeFailed(job.error()))
            fallBack(job.errorString());
    }
    // Remember the removal too, so a failing store cannot bring an old value back this session.
    if (!m_available)
        m_memory.insert(key, std::nullopt);
    else
        m_memory.remove(key);
}

} // namespace Velmora
