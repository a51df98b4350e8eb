/*
 * Reads, stores and removes the token in the credential store under kKey. A read first empties any
 * value left under the same key in the key-value store.
 */
#include "services/account/session_token.h"

#include "core/credential_store.h"
#include "core/key_value_store.h"

namespace Velmora::SessionToken {

QCoro::Task<QString> read()
{
    const QString key = QString::fromLatin1(kKey);
    if (const std::optional<QString> left = KeyValueStore::instance().string(key)) {
        const QString token = *left;
        // An empty leftover is removed but not copied, and the read falls through to the
        // credential store.
        if (!token.isEmpty())
            co_await CredentialStore::instance().write(key, token);
        KeyValueStore::instance().remove(key);
        if (!token.isEmpty())
            co_return token;
    }
    const std::optional<QString> stored = co_await CredentialStore::instance().read(key);
    // A missing entry reads as an empty token.
    co_return stored.value_or(QString());
}

QCoro::Task<> store(QString token)
{
    co_await CredentialStore::instance().write(QString::fromLatin1(kKey), token);
}

QCoro::Task<> remove()
{
    co_await CredentialStore::instance().remove(QString::fromLatin1(kKey));
}

} // namespace Velmora::SessionToken
