#pragma once

#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

namespace Velmora {

/// A point in time with microsecond precision. Files store it as a local date-time without a
/// zone ("2026-03-01T14:05:09.120", with three more digits when the microseconds are not zero),
/// so the value survives a round trip through a project file unchanged.
class Timestamp {
public:
    Timestamp() = default;

    static Timestamp now();
    static Timestamp fromMicroseconds(qint64 usecsSinceEpoch);
    static Timestamp fromDateTime(const QDateTime& dateTime);
    /// Reads what toIsoLocal writes and any ISO 8601 local or UTC form
    /// ("2026-03-01", "2026-03-01 14:05", "20260301T140509Z", "2026-03-01T14:05:09.5+02:00", ...).
    static std::optional<Timestamp> parseIso(QStringView text);

    qint64 microsecondsSinceEpoch() const { return m_usecs; }
    QDateTime toLocalDateTime() const;
    /// The local date-time, milliseconds always, microseconds when they are not zero.
    QString toIsoLocal() const;

    auto operator<=>(const Timestamp&) const = default;

private:
    explicit Timestamp(qint64 usecs)
        : m_usecs(usecs)
    { }

    qint64 m_usecs = 0;
};

} // namespace Velmora
