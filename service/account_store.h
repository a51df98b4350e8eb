#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace Velmora::Service {

/// An account operation that cannot go on. The message is a finished sentence fit for the user.
class AccountError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One local Velmora account.
struct Account {
    QString id;
    QString userName; // the GitHub login for accounts that signed in through GitHub
    QString displayName;
    QString email;
    std::optional<QString> photo;
    std::optional<QString> githubLogin; // set once GitHub is linked
    std::optional<QString> googleEmail; // set once Google is linked
    QString createdAt; // UTC, ISO 8601

    static std::optional<Account> fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const Account&) const = default;
};

/// Who a sign-in says the user is.
struct Identity {
    enum class Provider { GitHub, Google };

    Provider provider = Provider::GitHub;
    QString login; // the GitHub login, or the Google address
    QString displayName; // for a new account; empty: the login
    QString email; // for a new GitHub account

    QString providerName() const;
};

/// The accounts and sessions of the service, kept in "accounts.json" in its data folder.
///
/// Session tokens are 32 random bytes in hexadecimal; only their SHA-256 digests are stored, so
/// the file never holds a usable token. Every change is made under a lock file and written
/// atomically, and every read first takes in changes that another process (the `issue-token`
/// command) made to the file, so both may work on the same folder at the same time.
class AccountStore {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kSessionDays = 30;
    static constexpr int kSessionsPerAccount = 20;

    /// Creates the folder (readable by its owner only) when missing. Throws AccountError when
    /// the folder cannot be made or the file is damaged.
    explicit AccountStore(const QString& folder, Clock clock = {});

    QString filePath() const;

    /// The account of this identity, created on first sign-in.
    Account signIn(const Identity& identity);
    /// Links the identity to the account; throws AccountError when another account holds it.
    Account link(const QString& accountId, const Identity& identity);
    /// Opens a session for the account and returns its token. The token is not kept.
    QString openSession(const QString& accountId);

    /// The account of a session token that is known and has not expired.
    std::optional<Account> accountForToken(const QString& token);
    std::optional<Account> account(const QString& id);
    QList<Account> accounts();

    /// The digest under which a token is stored.
    static QString tokenDigest(const QString& token);

private:
    struct Session {
        QString tokenDigest;
        QString accountId;
        QDateTime createdAt;
        QDateTime expiresAt;
    };
    struct State {
        QList<Account> accounts;
        QList<Session> sessions;
    };

    /// Takes in the file when it changed since it was last read.
    void refresh();
    /// Runs `change` on the current state under the lock, then writes the result.
    template<typename Change> auto update(Change change);
    void write(const State& state);
    static State parse(const QByteArray& bytes, const QString& path);

    Account* findAccount(State& state, const QString& id);
    QString freeUserName(const State& state, const QString& wanted, const QString& ignoreId = {});
    QDateTime now() const;

    QString m_folder;
    Clock m_clock;
    QByteArray m_loadedBytes;
    bool m_loaded = false;
    State m_state;
};

} // namespace Velmora::Service
