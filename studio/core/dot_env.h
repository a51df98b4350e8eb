#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Velmora {

/// An environment file (`.env`) read the way the generated API's `dotenv` package reads it:
/// `export` prefixes, `KEY=value` and `KEY: value`, single, double and backtick quotes (which
/// may span lines; only double quotes turn `\n` and `\r` into line breaks), `#` comments, and
/// the last of repeated keys wins. Every place the studio uses a value of such a file reads it
/// through here, so the studio and the API never disagree about what a file says.
class DotEnv {
public:
    struct Entry {
        QString key;
        QString value; // as the API sees it
        QString text; // as written in the file, trimmed (quotes included)
    };

    static DotEnv parse(const QString& text);

    /// The entries in file order; a repeated key appears once, where it was last written.
    const QList<Entry>& entries() const { return m_entries; }
    const Entry* find(const QString& key) const;
    std::optional<QString> value(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }

    /// How `value` must be written after `KEY=` to read back exactly; none when no form can
    /// hold it (a line break, or every quote character together with what rules each one out).
    static std::optional<QString> quote(const QString& value);

private:
    QList<Entry> m_entries;
};

} // namespace Velmora
