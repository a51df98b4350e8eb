/*
 * Converts Timestamp's microseconds since the Unix epoch to and from Qt date-times and ISO 8601
 * text. floorDiv splits microseconds into milliseconds and a remainder that stays consistent
 * before 1970, so toLocalDateTime and toIsoLocal agree. parseIso matches a regular expression,
 * checks the date and the time separately, applies a zone offset or local time, and adds the
 * sub-millisecond fraction back.
 */
#include "core/timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace Velmora {

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds toward negative infinity: floorDiv(-1500, 1000) gives -2, where plain integer
    // division gives -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

Timestamp Timestamp::now()
{
    using namespace std::chrono;
    return Timestamp(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

Timestamp Timestamp::fromMicroseconds(qint64 usecsSinceEpoch)
{
    return Timestamp(usecsSinceEpoch);
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime)
{
    // Qt date-times hold milliseconds, so the result always has zero microseconds below the
    // millisecond.
    return Timestamp(dateTime.toMSecsSinceEpoch() * 1000);
}

QDateTime Timestamp::toLocalDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_usecs, 1000), Qt::LocalTime);
}

QString Timestamp::toIsoLocal() const
{
    QString text = toLocalDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The remainder is always 0 to 999: for -1500 µs, floorDiv gives -2 ms and micros is -1500 +
    // 2000 = 500.
    const qint64 micros = m_usecs - floorDiv(m_usecs, 1000) * 1000;
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<Timestamp> Timestamp::parseIso(QStringView text)
{
    // Date, then optionally a time (separated by "T" or a space) with optional minutes, seconds,
    // a fraction and a zone ("Z" or an offset). Separators inside date and time are optional.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                       R"((?:[ Tt](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));

    const QRegularExpressionMatch match = pattern.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;

    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    const int hour = match.hasCaptured(4) ? number(4) : 0;
    const int minute = match.hasCaptured(5) ? number(5) : 0;
    const int second = match.hasCaptured(6) ? number(6) : 0;
    qint64 micros = 0;
    if (match.hasCaptured(7)) {
        // The fraction is read as microseconds: ".5" becomes "500000", and digits after the sixth
        // are dropped.
        const QString fraction = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
        micros = fraction.toLongLong();
    }
    // "24:00:00" is the end of the day.
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && micros == 0;
    // 24:00 is built as midnight of the same date, and a day is added once the zone has been
    // applied.
    const QTime time = endOfDay ? QTime(0, 0) : QTime(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;

    QDateTime dateTime;
    if (match.hasCaptured(8)) {
        int offsetSeconds = 0;
        if (match.hasCaptured(9)) {
            // "+02:00" gives 7200 seconds; the minutes are optional, and "+0530" gives 5 × 3600 +
            // 30 × 60 = 19800.
            offsetSeconds = number(10) * 3600 + (match.hasCaptured(11) ? number(11) : 0) * 60;
            if (match.capturedView(9) == u"-")
                offsetSeconds = -offsetSeconds;
        }
        dateTime = QDateTime(date, time, QTimeZone(offsetSeconds));
    } else {
        dateTime = QDateTime(date, time, Qt::LocalTime);
    }
    if (!dateTime.isValid())
        return std::nullopt;
    if (endOfDay)
        dateTime = dateTime.addDays(1);
    // The QTime carries whole seconds only, so the milliseconds from Qt hold no fraction, and
    // micros adds the whole fraction back.
    return Timestamp(dateTime.toMSecsSinceEpoch() * 1000 + micros);
}

} // namespace Velmora
