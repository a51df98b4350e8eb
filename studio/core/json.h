#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Velmora {

/// Every file format and wire body whose key order matters is built with this type:
/// keys come out in the order they were inserted.
using Json = nlohmann::ordered_json;

/// A document that could not be decoded. The message is a finished sentence.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string toStd(const QString& text)
{
    return text.toStdString();
}
inline QString toQ(const std::string& text)
{
    return QString::fromStdString(text);
}
inline QString toQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

/// Decodes UTF-8 JSON. Throws JsonError with the position of the fault.
Json parseJson(QByteArrayView bytes);
/// Like parseJson, but gives nothing instead of throwing.
std::optional<Json> tryParseJson(QByteArrayView bytes);

/// Encodes as UTF-8. indent < 0 gives the compact form; invalid UTF-8 in strings is replaced.
QByteArray dumpJson(const Json& json, int indent = -1);
QString dumpJsonText(const Json& json, int indent = -1);

/// Lenient readers for records read from files and answers: a missing key or a value of
/// another type gives the fallback.
namespace JsonRead {
const Json* find(const Json& object, std::string_view key);
QString text(const Json& object, std::string_view key, const QString& fallback = {});
/// The value of a text key, or nothing when it is missing or not a string.
std::optional<QString> optionalText(const Json& object, std::string_view key);
/// true only when the stored value is the boolean true.
bool isTrue(const Json& object, std::string_view key);
/// true unless the stored value is the boolean false.
bool notFalse(const Json& object, std::string_view key);
/// A number truncated to an integer, else the fallback.
std::optional<qint64> integer(const Json& object, std::string_view key);
/// Any scalar written as text ("5", "true"); null gives an empty text.
QString scalarText(const Json& value);
/// A list of texts: each element taken as text, empty texts dropped. Not a list: empty.
QStringList textList(const Json& object, std::string_view key);
} // namespace JsonRead

Json toJson(const QStringList& list);

/// Builds a JSON object key by key, in the order written. Faster than an initializer list,
/// which copies every value and checks each pair.
class JsonObject {
public:
    /// `keys`: how many keys are coming, so the object grows once.
    explicit JsonObject(size_t keys = 8)
        : m_json(Json::value_t::object)
    {
        m_json.get_ref<Json::object_t&>().reserve(keys);
    }

    JsonObject& add(std::string_view key, Json value)
    {
        m_json.get_ref<Json::object_t&>().emplace_back(std::string(key), std::move(value));
        return *this;
    }
    JsonObject& add(std::string_view key, const QString& text) { return add(key, Json(toStd(text))); }
    JsonObject& add(std::string_view key, bool value) { return add(key, Json(value)); }
    JsonObject& add(std::string_view key, int value) { return add(key, Json(value)); }

    Json take() { return std::move(m_json); }
    operator Json() && { return std::move(m_json); }

private:
    Json m_json;
};

} // namespace Velmora
