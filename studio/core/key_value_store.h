#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace Velmora {

/// The studio's preferences: small texts under snake-case keys ("appearance_mode",
/// "remembered_db_connections", "project_dev_ports"). An INI file in the user's configuration
/// folder (organisation and application "Velmora"); tests point it at a file of their own.
/// Secrets never go here: they belong in the CredentialStore.
class KeyValueStore {
public:
    /// Opens the store. An empty path means the user's configuration folder.
    static void initialise(const QString& iniFile = {});
    /// The store opened by initialise (opened with the default location on first use).
    static KeyValueStore& instance();

    std::optional<QString> string(const QString& key) const;
    QString string(const QString& key, const QString& fallback) const;
    void setString(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    void remove(const QString& key);
    QString fileName() const;

    ~KeyValueStore();

private:
    explicit KeyValueStore(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> m_settings;
};

} // namespace Velmora
