/*
 * Converts text between QString and UTF-8 std::string, and parses and dumps JSON. parseJson throws
 * and tryParseJson gives nothing on bad input. Dumping replaces invalid UTF-8 instead of failing.
 * The JsonRead accessors all go through find, which gives null for anything that is not an object.
 * Each of them therefore gives its fallback rather than throwing, whatever shape the record has.
 */
#include "core/json.h"

#include <QStringEncoder>

#include <cmath>

namespace Velmora {

// Encodes straight into the string: the buffer is sized to the encoder's worst case and then cut
// back to the bytes actually written.
std::string toStd(QStringView text)
{
    std::string out;
    if (text.isEmpty())
        return out;
    QStringEncoder encoder(QStringEncoder::Utf8);
    out.resize(size_t(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(out.data(), text);
    out.resize(size_t(end - out.data()));
    return out;
}

Json parseJson(QByteArrayView bytes)
{
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::parse_error& e) {
        // The library's parse error becomes a JsonError, a finished sentence that gives the byte
        // offset.
        throw JsonError("The text is not valid JSON (at byte " + std::to_string(e.byte) + ").");
    }
}

std::optional<Json> tryParseJson(QByteArrayView bytes)
{
    // With exceptions off, bad input gives a discarded value, which becomes nothing here.
    Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

QByteArray dumpJson(const Json& json, int indent)
{
    const std::string text = json.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString dumpJsonText(const Json& json, int indent)
{
    return QString::fromUtf8(dumpJson(json, indent));
}

namespace JsonRead {

const Json* find(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString text(const Json& object, std::string_view key, const QString& fallback)
{
    return optionalText(object, key).value_or(fallback);
}

std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    const Json* value = find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQ(value->get_ref<const std::string&>());
}

bool isTrue(const Json& object, std::string_view key)
{
    const Json* value = find(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool notFalse(const Json& object, std::string_view key)
{
    const Json* value = find(object, key);
    // A missing key or the string "false" gives true; only the boolean false gives false.
    return !(value && value->is_boolean() && !value->get<bool>());
}

std::optional<qint64> integer(const Json& object, std::string_view key)
{
    const Json* value = find(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Infinity, NaN and anything beyond ±9e18 fall outside qint64 and give nothing.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return std::nullopt;
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(std::trunc(number));
    }
    if (value->is_number_unsigned())
        return qint64(value->get<quint64>());
    return value->get<qint64>();
}

QString scalarText(const Json& value)
{
    if (value.is_string())
        return toQ(value.get_ref<const std::string&>());
    if (value.is_null())
        return {};
    // Numbers, booleans and also arrays or objects come out as compact JSON: 5 gives "5" and true
    // gives "true".
    return dumpJsonText(value);
}

QStringList textList(const Json& object, std::string_view key)
{
    QStringList result;
    const Json* value = find(object, key);
    if (!value || !value->is_array())
        return result;
    for (const Json& element : *value) {
        QString text = scalarText(element);
        // Null elements and empty strings both give empty text and are left out.
        if (!text.isEmpty())
            result.append(std::move(text));
    }
    return result;
}

} // namespace JsonRead

Json toJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& text : list)
        array.push_back(toStd(text));
    return array;
}

} // namespace Velmora
