/*
 * Builds the text of the API's .env file from a project, carrying over what the user set in the
 * file being replaced. build parses the old text with DotEnv and feeds a Lines writer a fixed
 * sequence of comments and keys. Project values go through set, which quotes them. The signing
 * secret and the mail and SMS keys go through setText or keep, which copy the old entry's raw text
 * when its value is not blank. others runs last and appends every old key not yet written, so it
 * depends on every studio key having gone in before it.
 */
#include "services/scaffold/api_env.h"

#include "core/dot_env.h"
#include "core/secure_random.h"

#include <QRegularExpression>
#include <QSet>

namespace Velmora::ApiEnv {

namespace {

// The mail and SMS keys: their values are the user's, kept from the file being replaced.
const QStringList& deliveryKeys()
{
    static const QStringList keys { QStringLiteral("SMTP_HOST"), QStringLiteral("SMTP_PORT"),
        QStringLiteral("SMTP_USER"), QStringLiteral("SMTP_PASS"), QStringLiteral("MAIL_FROM"),
        QStringLiteral("TWILIO_ACCOUNT_SID"), QStringLiteral("TWILIO_AUTH_TOKEN"),
        QStringLiteral("TWILIO_FROM") };
    return keys;
}

// Accumulates the output text and records each key written, so that others can tell studio keys
// from the user's own.
class Lines {
public:
    explicit Lines(const DotEnv& existing)
        : m_existing(existing)
    { }

    void comment(const QString& text) { m_text += QStringLiteral("# ") + text + QLatin1Char('\n'); }
    void blank() { m_text += QLatin1Char('\n'); }

    /// A value from the project, quoted so that it reads back as it is.
    void set(const QString& key, const QString& value)
    {
        // DotEnv::quote gives nothing when no quoting reads back the same value; the message then
        // names the cause it can see, a line break or otherwise every kind of quote.
        const std::optional<QString> quoted = DotEnv::quote(value);
        if (!quoted) {
            const bool lineBreak = value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
            throw ApiEnvException(lineBreak
                    ? QStringLiteral("%1 cannot be written to api/.env: it holds a line break.")
                          .arg(key)
                          .toStdString()
                    : QStringLiteral("%1 cannot be written to api/.env: it holds every kind of quote.")
                          .arg(key)
                          .toStdString());
        }
        setText(key, *quoted);
    }
    /// A value kept as the replaced file wrote it.
    void setText(const QString& key, const QString& text)
    {
        // Every write passes through here, including set and keep, so m_written holds every key in
        // the text so far.
        m_written.insert(key);
        m_text += key + QLatin1Char('=') + text + QLatin1Char('\n');
    }
    /// The replaced file's text for the key (quotes and all), or `fallback` when it had none.
    void keep(const QString& key, const QString& fallback = {})
    {
        const DotEnv::Entry* entry = m_existing.find(key);
        // A value that is empty or only whitespace counts as unset and is replaced by the quoted
        // fallback; otherwise the entry's text is copied unchanged, quotes and comments included.
        if (entry && !entry->value.trimmed().isEmpty())
            setText(key, entry->text);
        else
            set(key, fallback);
    }
    /// The keys of the replaced file that the studio does not write, as they were.
    void others()
    {
        bool first = true;
        // A user key that appears more than once in the old file is written only once, from its
        // first entry: setText adds it to m_written, so later copies are skipped.
        for (const DotEnv::Entry& entry : m_existing.entries()) {
            if (m_written.contains(entry.key))
                continue;
            // The heading and blank line appear only when at least one such key exists, so a file
            // with no extra keys ends at the delivery block.
            if (first) {
                blank();
                comment(QStringLiteral("Your own settings, kept as they were."));
                first = false;
            }
            setText(entry.key, entry.text);
        }
    }
    const QString& text() const { return m_text; }

private:
    // Held by reference, so the DotEnv must outlive this writer; in build it is a local declared
    // before the writer.
    const DotEnv& m_existing;
    QSet<QString> m_written;
    QString m_text;
};

} // namespace

QString newSecret()
{
    return SecureRandom::hex(24);
}

QString build(const VelmoraProject& project, const QString& existingText)
{
    const DotEnv existing = DotEnv::parse(existingText);
    // With no auth info, every AUTH_ key is written from a default-constructed AuthInfo.
    const AuthInfo auth = project.auth.value_or(AuthInfo());
    const DbSettings& db = project.db;
    Lines env(existing);

    env.comment(QStringLiteral(
        "Written by Velmora from the project. Change the project in Velmora, not these lines;"));
    env.comment(QStringLiteral("the signing secret, the mail and SMS settings and your own keys are kept."));
    // A port of 0 in the project means 3000 here, for example apiPort 0 gives PORT=3000.
    env.set(QStringLiteral("PORT"), QString::number(project.apiPort == 0 ? 3000 : project.apiPort));
    env.set(QStringLiteral("CORS_ORIGIN"), QStringLiteral("*"));
    env.blank();
    env.comment(
        QStringLiteral("Requests per minute per client address on /api, and failed sign-in attempts per"));
    env.comment(QStringLiteral(
        "15 minutes on /api/auth (0 turns a limit off). TRUST_PROXY: proxies in front of the API."));
    env.set(QStringLiteral("RATE_LIMIT_PER_MINUTE"), QStringLiteral("300"));
    env.set(QStringLiteral("AUTH_RATE_LIMIT"), QStringLiteral("20"));
    env.set(QStringLiteral("TRUST_PROXY"), QStringLiteral("0"));
    env.comment(
        QStringLiteral("One-time codes one client address may ask for in 15 minutes (0 turns it off)."));
    env.set(QStringLiteral("CODE_RATE_LIMIT"), QStringLiteral("5"));
    env.blank();
    env.comment(QStringLiteral("The database the API works on."));
    env.set(QStringLiteral("DB_HOST"), db.host);
    env.set(QStringLiteral("DB_PORT"), QString::number(db.port));
    env.set(QStringLiteral("DB_USER"), db.user);
    env.set(QStringLiteral("DB_PASSWORD"), db.password);
    env.set(QStringLiteral("DB_NAME"), db.database);
    env.blank();
    env.comment(QStringLiteral("Signs the session tokens. Keep it secret; changing it signs everyone out."));
    // Same rule as keep but with a freshly generated fallback, so signing in keeps working across
    // rebuilds unless the old secret was blank.
    const DotEnv::Entry* secret = existing.find(QStringLiteral("JWT_SECRET"));
    if (secret && !secret->value.trimmed().isEmpty())
        env.setText(QStringLiteral("JWT_SECRET"), secret->text);
    else
        env.set(QStringLiteral("JWT_SECRET"), newSecret());
    env.set(QStringLiteral("JWT_EXPIRES_IN"), QStringLiteral("7d"));
    env.blank();
    env.comment(
        QStringLiteral("The accounts table and its columns. An empty column means the table has none."));
    env.set(QStringLiteral("AUTH_TABLE"), auth.table);
    env.set(QStringLiteral("AUTH_ID_COLUMN"), auth.idColumn);
    env.set(QStringLiteral("AUTH_EMAIL_COLUMN"), auth.emailColumn);
    env.set(QStringLiteral("AUTH_PASSWORD_COLUMN"), auth.passwordColumn);
    env.set(QStringLiteral("AUTH_NAME_COLUMN"), auth.nameColumn);
    env.set(QStringLiteral("AUTH_ROLE_COLUMN"), auth.roleColumn);
    env.set(QStringLiteral("AUTH_USERNAME_COLUMN"), auth.usernameColumn);
    env.set(QStringLiteral("AUTH_PHONE_COLUMN"), auth.phoneColumn);
    env.set(QStringLiteral("AUTH_PHOTO_COLUMN"), auth.photoColumn);
    env.blank();
    env.set(QStringLiteral("UPLOAD_MAX_MB"), QStringLiteral("10"));
    env.blank();
    env.comment(QStringLiteral(
        "Sending one-time codes. SMTP port 465 uses TLS, other ports STARTTLS. TWILIO_FROM is"));
    env.comment(
        QStringLiteral("a number in +E.164 form. Left empty, the code is printed in the API's console."));
    // Only SMTP_PORT has a non-empty default (587); the other delivery keys fall back to an empty
    // quoted value.
    for (const QString& key : deliveryKeys())
        env.keep(key, key == QLatin1String("SMTP_PORT") ? QStringLiteral("587") : QString());
    // Must come after every studio key, because it skips only the keys already in m_written.
    env.others();
    return env.text();
}

} // namespace Velmora::ApiEnv
