/*
 * Keeps one working connection per database kind. remember writes the settings, without the
 * database, into a JSON object in the key-value store and puts the password in the credential
 * store. forType reads an entry back and fills in the password from the credential store.
 */
#include "services/db/remembered_connections.h"

#include "core/credential_store.h"
#include "core/json.h"
#include "core/key_value_store.h"

namespace Velmora {

namespace {

QString storeKey()
{
    return QString::fromLatin1(RememberedConnections::kStoreKey);
}

/// The stored object; anything else (nothing, bad JSON, another type) is an empty one.
Json storedConnections()
{
    const std::optional<QString> text = KeyValueStore::instance().string(storeKey());
    if (!text)
        return Json::object();
    std::optional<Json> json = tryParseJson(text->toUtf8());
    return json && json->is_object() ? std::move(*json) : Json::object();
}

} // namespace

QString RememberedConnections::passwordKey(DbType type)
{
    return QStringLiteral("remembered_db_password:") + enumName(type);
}

QCoro::Task<> RememberedConnections::remember(DbSettings settings)
{
    Json connections = storedConnections();
    Json entry = settings.toJson();
    // The database is never remembered, and forType always hands back an empty one.
    entry.erase("database");
    // Entries are keyed by the kind's enum name, so a later remember for the same kind replaces
    // the earlier entry.
    connections[toStd(enumName(settings.type))] = std::move(entry);
    KeyValueStore::instance().setString(storeKey(), dumpJsonText(connections));

    const QString key = passwordKey(settings.type);
    // An empty password deletes any stored one, so no stale password is left behind.
    if (settings.password.isEmpty())
        co_await CredentialStore::instance().remove(key);
    else
        co_await CredentialStore::instance().write(key, settings.password);
}

QCoro::Task<DbSettings> RememberedConnections::forType(DbType type)
{
    const std::string name = toStd(enumName(type));
    const Json connections = storedConnections();
    const Json* entry = JsonRead::find(connections, name);
    // A missing or non-object entry gives the defaults instead of an error.
    if (!entry || !entry->is_object()) {
        DbSettings defaults;
        defaults.type = type;
        defaults.host = QStringLiteral("localhost");
        defaults.port = defaultPort(type);
        defaults.user = QStringLiteral("root");
        co_return defaults;
    }

    Json json = *entry;
    // The type is taken from the entry's key and the database is forced empty, whatever the stored
    // JSON says.
    json["type"] = name;
    json["database"] = "";
    DbSettings settings = DbSettings::fromJson(json);
    if (!json.contains("password")) // an older entry kept its password here; it is used as it is
        settings.password
            = (co_await CredentialStore::instance().read(passwordKey(type))).value_or(QString());
    co_return settings;
}

} // namespace Velmora
