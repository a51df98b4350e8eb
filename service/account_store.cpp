/*
 * Keeps accounts and hashed session tokens in accounts.json, reading the file again only when its
 * bytes have changed and changing it only through update. Each call that changes data (signIn,
 * link, openSession) goes through update. update takes accounts.lock, refreshes from disk, runs
 * its change on a copy of the state, drops expired sessions and writes the copy atomically, so a
 * change that throws leaves the file and the cache untouched. The readers (accountForToken,
 * account, accounts) call refresh first and then answer from the cached state.
 */
#include "service/account_store.h"

#include "core/secure_random.h"
#include "io_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include <algorithm>

namespace Velmora::Service {

namespace {

// How long update waits for accounts.lock before it gives up with an AccountError asking the user
// to try again.
constexpr int kLockWaitMs = 10'000;
// A lock file older than this may be taken over as stale, so a process that died while holding the
// lock cannot block the store for good.
constexpr int kStaleLockMs = 30'000;

// Times go to the file in UTC with milliseconds, the form that readTime reads back.
QString isoUtc(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// A value that is not such a time gives an invalid QDateTime, which parse uses to drop sessions
// with no usable expiry.
QDateTime readTime(const Json& json, std::string_view key)
{
    return QDateTime::fromString(JsonRead::text(json, key), Qt::ISODateWithMs);
}

// An unset optional is written as JSON null rather than left out.
Json optionalText(const std::optional<QString>& value)
{
    return value ? Json(toStd(*value)) : Json(nullptr);
}

// User names and linked logins compare without regard to case, so "Ana" and "ana" count as the
// same name.
bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// A user name made from the local part of an e-mail address.
QString userNameFromEmail(const QString& email)
{
    // Keeps only a-z, 0-9, '-', '_' and '.' from the lower-cased local part; for example
    // "Jo.Smith+x@host" becomes "jo.smithx".
    QString name;
    for (const QChar c : email.section(QLatin1Char('@'), 0, 0).toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.'))
            name += c;
    }
    // Falls back to "user" when no character survives, as with "+++@host".
    return name.isEmpty() ? QStringLiteral("user") : name;
}

// Only exactly 64 lowercase hexadecimal digits pass, so accountForToken rejects any other string
// before it reads the file or hashes anything.
bool isToken(const QString& token)
{
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

} // namespace

std::optional<Account> Account::fromJson(const Json& json)
{
    Account account;
    account.id = JsonRead::text(json, "id");
    account.userName = JsonRead::text(json, "userName");
    // An entry without an id or a user name is skipped by parse instead of failing the whole file;
    // a missing display name falls back to the user name.
    if (account.id.isEmpty() || account.userName.isEmpty())
        return std::nullopt;
    account.displayName = JsonRead::text(json, "displayName", account.userName);
    account.email = JsonRead::text(json, "email");
    account.photo = JsonRead::optionalText(json, "photo");
    account.githubLogin = JsonRead::optionalText(json, "githubLogin");
    account.googleEmail = JsonRead::optionalText(json, "googleEmail");
    account.createdAt = JsonRead::text(json, "createdAt");
    return account;
}

Json Account::toJson() const
{
    return Json { { "id", toStd(id) }, { "userName", toStd(userName) }, { "displayName", toStd(displayName) },
        { "email", toStd(email) }, { "photo", optionalText(photo) },
        { "githubLogin", optionalText(githubLogin) }, { "googleEmail", optionalText(googleEmail) },
        { "createdAt", toStd(createdAt) } };
}

QString Identity::providerName() const
{
    return provider == Provider::GitHub ? QStringLiteral("GitHub") : QStringLiteral("Google");
}

AccountStore::AccountStore(const QString& folder, Clock clock)
    : m_folder(folder)
    , m_clock(std::move(clock))
{
    // Construction stops if the folder cannot be made. Otherwise the folder is then restricted to
    // its owner, and refresh loads the file, throwing if the file is damaged.
    if (!QDir().mkpath(m_folder))
        throw AccountError(QStringLiteral("Could not create the data folder %1.")
                               .arg(QDir::toNativeSeparators(m_folder))
                               .toStdString());
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    refresh();
}

QString AccountStore::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("accounts.json"));
}

// SHA-256 of the token's UTF-8 bytes, in lowercase hex; the file stores this, and accountForToken
// compares against this.
QString AccountStore::tokenDigest(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QDateTime AccountStore::now() const
{
    // An injected clock, when given, replaces the system UTC time, so the expiry rules can be
    // driven by a test.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

AccountStore::State AccountStore::parse(const QByteArray& bytes, const QString& path)
{
    State state;
    // An empty or whitespace-only file counts as an empty store, just like a missing file, not as
    // damage.
    if (bytes.trimmed().isEmpty())
        return state;
    const std::optional<Json> json = tryParseJson(bytes);
    // Because this throws before update reaches write, a damaged file stops each change instead of
    // being overwritten with an empty store.
    if (!json || !json->is_object())
        throw AccountError(QStringLiteral("The account file %1 is damaged; move it away to start afresh.")
                               .arg(QDir::toNativeSeparators(path))
                               .toStdString());
    if (const Json* accounts = JsonRead::find(*json, "accounts"); accounts && accounts->is_array()) {
        for (const Json& entry : *accounts) {
            if (auto account = Account::fromJson(entry))
                state.accounts.append(std::move(*account));
        }
    }
    if (const Json* sessions = JsonRead::find(*json, "sessions"); sessions && sessions->is_array()) {
        for (const Json& entry : *sessions) {
            Session session { JsonRead::text(entry, "tokenSha256"), JsonRead::text(entry, "account"),
                readTime(entry, "createdAt"), readTime(entry, "expiresAt") };
            // createdAt is not checked; only the digest and a valid expiry decide whether a
            // session is kept.
            if (!session.tokenDigest.isEmpty() && session.expiresAt.isValid())
                state.sessions.append(std::move(session));
        }
    }
    return state;
}

void AccountStore::refresh()
{
    QFile file(filePath());
    QByteArray bytes;
    // A file that cannot be opened and does not exist reads as no bytes; a file that exists but
    // cannot be read throws.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else if (file.exists())
        throw AccountError(QStringLiteral("Could not read the account file %1: %2.")
                               .arg(QDir::toNativeSeparators(filePath()), file.errorString())
                               .toStdString());
    // Comparing the raw bytes with the last read or write skips parsing when neither this process
    // nor another one has changed the file.
    if (m_loaded && bytes == m_loadedBytes)
        return;
    m_state = parse(bytes, filePath());
    m_loadedBytes = bytes;
    m_loaded = true;
}

void AccountStore::write(const State& state)
{
    Json accounts = Json::array();
    for (const Account& account : state.accounts)
        accounts.push_back(account.toJson());
    Json sessions = Json::array();
    for (const Session& session : state.sessions) {
        sessions.push_back(Json { { "tokenSha256", toStd(session.tokenDigest) },
            { "account", toStd(session.accountId) }, { "createdAt", toStd(isoUtc(session.createdAt)) },
            { "expiresAt", toStd(isoUtc(session.expiresAt)) } });
    }
    const QByteArray bytes = dumpJson(Json { { "format", 1 }, { "accounts", std::move(accounts) },
                                          { "sessions", std::move(sessions) } },
                                 2)
        + '\n';
    try {
        writeBytesAtomically(filePath(), bytes);
    } catch (const IoException& e) {
        // The I/O failure is passed on as an AccountError with the same message, the error type
        // the store's callers receive.
        throw AccountError(e.what());
    }
    // Permissions are set after the atomic write, leaving the file readable and writable by its
    // owner only.
    QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The written bytes become the cached copy, so the next refresh sees no change and does not
    // parse its own write again.
    m_state = state;
    m_loadedBytes = bytes;
    m_loaded = true;
}

template<typename Change> auto AccountStore::update(Change change)
{
    QLockFile lock(QDir(m_folder).filePath(QStringLiteral("accounts.lock")));
    lock.setStaleLockTime(kStaleLockMs);
    if (!lock.tryLock(kLockWaitMs))
        throw AccountError("The account file is locked by another process; try again.");
    // Refreshing while holding the lock makes the change start from whatever another process last
    // wrote, not from an older cache.
    refresh();
    State state = m_state;
    auto result = change(state);
    const QDateTime current = now();
    // Sessions that expire at or before now are dropped on every change, so dead tokens do not
    // pile up in the file.
    state.sessions.removeIf([&current](const Session& session) { return session.expiresAt <= current; });
    write(state);
    return result;
}

Account* AccountStore::findAccount(State& state, const QString& id)
{
    for (Account& account : state.accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

QString AccountStore::freeUserName(const State& state, const QString& wanted, const QString& ignoreId)
{
    const auto taken = [&](const QString& name) {
        return std::any_of(state.accounts.begin(), state.accounts.end(), [&](const Account& account) {
            return account.id != ignoreId && sameText(account.userName, name);
        });
    };
    QString name = wanted;
    // Appends -2, -3 and so on until no other account holds the name; with "ana" and "ANA-2"
    // taken, "ana" becomes "ana-3".
    for (int n = 2; taken(name); ++n)
        name = wanted + QLatin1Char('-') + QString::number(n);
    return name;
}

Account AccountStore::signIn(const Identity& identity)
{
    // A login that is blank after trimming is refused before the lock is taken.
    if (identity.login.trimmed().isEmpty())
        throw AccountError("The sign-in did not say who is signing in.");
    return update([&](State& state) -> Account {
        const bool github = identity.provider == Identity::Provider::GitHub;
        // The first match wins: an account already linked to this GitHub login or Google address,
        // compared without regard to case.
        for (Account& account : state.accounts) {
            const std::optional<QString>& linked = github ? account.githubLogin : account.googleEmail;
            if (linked && sameText(*linked, identity.login))
                return account;
        }
        if (github) {
            // An account made under this name without GitHub (by the token command) takes it on.
            for (Account& account : state.accounts) {
                if (!account.githubLogin && sameText(account.userName, identity.login)) {
                    account.githubLogin = identity.login;
                    return account;
                }
            }
        }
        // With no match, a new account is made. A GitHub account starts from the login as its user
        // name, a Google account from the local part of the address, and freeUserName makes the
        // name unique. A Google address also becomes the account's e-mail.
        Account account;
        account.id = QStringLiteral("acc_") + SecureRandom::hex(8);
        account.userName = freeUserName(state, github ? identity.login : userNameFromEmail(identity.login));
        account.displayName = identity.displayName.isEmpty() ? account.userName : identity.displayName;
        account.email = github ? identity.email : identity.login;
        (github ? account.githubLogin : account.googleEmail) = identity.login;
        account.createdAt = isoUtc(now());
        state.accounts.append(account);
        return account;
    });
}

Account AccountStore::link(const QString& accountId, const Identity& identity)
{
    if (identity.login.trimmed().isEmpty())
        throw AccountError("The sign-in did not say who is signing in.");
    return update([&](State& state) -> Account {
        Account* account = findAccount(state, accountId);
        if (!account)
            throw AccountError("The Velmora account to connect to no longer exists.");
        const bool github = identity.provider == Identity::Provider::GitHub;
        // Linking fails when any other account holds this login or address. Linking the same
        // identity to the same account again passes and just rewrites it.
        for (const Account& other : state.accounts) {
            const std::optional<QString>& linked = github ? other.githubLogin : other.googleEmail;
            if (other.id != accountId && linked && sameText(*linked, identity.login)) {
                throw AccountError(
                    QStringLiteral("The %1 account %2 is already connected to another Velmora account.")
                        .arg(identity.providerName(), identity.login)
                        .toStdString());
            }
        }
        if (github) {
            account->githubLogin = identity.login;
            // A GitHub account goes by its GitHub login, unless another account already has it.
            account->userName = freeUserName(state, identity.login, accountId) == identity.login
                ? identity.login
                : account->userName;
        } else {
            account->googleEmail = identity.login;
            // The Google address fills the account's e-mail only when the account has none.
            if (account->email.isEmpty())
                account->email = identity.login;
        }
        return *account;
    });
}

QString AccountStore::openSession(const QString& accountId)
{
    return update([&](State& state) -> QString {
        if (!findAccount(state, accountId))
            throw AccountError("The Velmora account no longer exists.");
        const QString token = SecureRandom::hex(32);
        const QDateTime created = now();
        // The returned token is the only copy; only its digest is stored, with an expiry
        // kSessionDays after creation.
        state.sessions.append({ tokenDigest(token), accountId, created, created.addDays(kSessionDays) });
        // Only the newest sessions of an account stay valid.
        qsizetype kept = 0;
        // Walks from the newest entry down and counts this account's sessions. Removing index i
        // does not shift the lower indices still to be visited. With 21 sessions, only the oldest
        // one is removed.
        for (qsizetype i = state.sessions.size() - 1; i >= 0; --i) {
            if (state.sessions.at(i).accountId != accountId)
                continue;
            if (++kept > kSessionsPerAccount)
                state.sessions.removeAt(i);
        }
        return token;
    });
}

std::optional<Account> AccountStore::accountForToken(const QString& token)
{
    if (!isToken(token))
        return std::nullopt;
    refresh();
    const QString digest = tokenDigest(token);
    const QDateTime current = now();
    for (const Session& session : m_state.sessions) {
        // The strict > matches update's removal at <= now. The account is then looked up again, so
        // a session whose account no longer exists yields nullopt.
        if (session.tokenDigest == digest && session.expiresAt > current)
            return account(session.accountId);
    }
    return std::nullopt;
}

std::optional<Account> AccountStore::account(const QString& id)
{
    refresh();
    for (const Account& account : m_state.accounts) {
        if (account.id == id)
            return account;
    }
    return std::nullopt;
}

QList<Account> AccountStore::accounts()
{
    refresh();
    return m_state.accounts;
}

} // namespace Velmora::Service
