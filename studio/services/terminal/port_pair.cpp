/*
 * Converts a PortPair to and from its JSON object, and reads ports from JSON integers or from
 * text, accepting only 1 to 65535.
 */
#include "services/terminal/port_pair.h"

namespace Velmora {

namespace {

constexpr qint64 kFirstPort = 1;
constexpr qint64 kLastPort = 65535;

std::optional<int> inRange(qint64 value)
{
    if (value < kFirstPort || value > kLastPort)
        return std::nullopt;
    return int(value);
}

} // namespace

Json PortPair::toJson() const
{
    Json json = Json::object();
    json["api"] = api;
    json["ui"] = ui;
    return json;
}

std::optional<PortPair> PortPair::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json* api = JsonRead::find(value, "api");
    const Json* ui = JsonRead::find(value, "ui");
    if (!api || !ui)
        return std::nullopt;
    const std::optional<int> apiPort = parsePort(*api);
    const std::optional<int> uiPort = parsePort(*ui);
    if (!apiPort || !uiPort)
        return std::nullopt;
    return PortPair { *apiPort, *uiPort };
}

std::optional<int> parsePort(const Json& value)
{
    // An unsigned value is clamped to 65536 before the cast to qint64, so a huge number cannot
    // wrap into a valid port; 65536 then fails inRange.
    if (value.is_number_integer())
        return value.is_number_unsigned()
            ? inRange(qint64(std::min<quint64>(value.get<quint64>(), kLastPort + 1)))
            : inRange(value.get<qint64>());
    if (value.is_string())
        return parsePort(toQ(value.get<std::string>()));
    return std::nullopt;
}

std::optional<int> parsePort(const QString& text)
{
    bool ok = false;
    // Base 10 only: " 8080 " gives 8080, while "0x50" or "80abc" give none.
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    return ok ? inRange(number) : std::nullopt;
}

} // namespace Velmora
