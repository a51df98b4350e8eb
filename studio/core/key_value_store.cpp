/*
 * Keeps the studio's preferences in one process-wide QSettings INI store. initialise builds the
 * QSettings for a given file, or for the per-user location when the path is empty, and installs it
 * as the single instance; instance opens that default one on first use. Each write and each
 * removal is synced to disk at once.
 */
#include "core/key_value_store.h"

#include <QSettings>

namespace Velmora {

namespace {
std::unique_ptr<KeyValueStore> g_store;
}

KeyValueStore::KeyValueStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{ }

KeyValueStore::~KeyValueStore() = default;

void KeyValueStore::initialise(const QString& iniFile)
{
    auto settings = iniFile.isEmpty() ? std::make_unique<QSettings>(QSettings::IniFormat,
                        QSettings::UserScope, QStringLiteral("Velmora"), QStringLiteral("Velmora"))
                                      : std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
    // A later call replaces the store, so all later reads and writes go to the new file.
    g_store.reset(new KeyValueStore(std::move(settings)));
}

KeyValueStore& KeyValueStore::instance()
{
    if (!g_store)
        initialise();
    return *g_store;
}

std::optional<QString> KeyValueStore::string(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    // An invalid variant means the key is absent; a stored empty string is still valid and comes
    // back as an empty string, not nullopt.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

QString KeyValueStore::string(const QString& key, const QString& fallback) const
{
    return string(key).value_or(fallback);
}

void KeyValueStore::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

bool KeyValueStore::contains(const QString& key) const
{
    return m_settings->contains(key);
}

void KeyValueStore::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

QString KeyValueStore::fileName() const
{
    return m_settings->fileName();
}

} // namespace Velmora
