#pragma once

#include "core/json.h"
#include "models/enum_traits.h"

#include <QList>

#include <optional>
#include <string_view>

/// Reading and writing the fields of the project file's records: enumerations by name, sets
/// of names, and lists of records.
namespace Velmora::JsonFields {

template<typename E> Json enumJson(const std::optional<E>& value)
{
    return value ? Json(toStd(enumName(*value))) : Json(nullptr);
}

/// The value named by a text key, or none for a missing key, another type or an unknown name.
template<typename E> std::optional<E> tryParseKey(const Json& object, std::string_view key)
{
    const auto text = JsonRead::optionalText(object, key);
    return text ? tryParseEnum<E>(*text) : std::nullopt;
}

/// The value named by a text key, or the enumeration's fallback.
template<typename E> E parseKey(const Json& object, std::string_view key)
{
    return parseEnum<E>(JsonRead::text(object, key));
}

template<typename E> Json namesJson(const EnumSet<E>& set)
{
    Json names = Json::array();
    for (E value : set.values())
        names.push_back(toStd(enumName(value)));
    return names;
}

/// The known names of a list; unknown names are dropped.
template<typename E> EnumSet<E> namesOf(const Json& list)
{
    EnumSet<E> set;
    for (const Json& element : list) {
        if (element.is_string()) {
            if (const auto value = tryParseEnum<E>(toQ(element.get_ref<const std::string&>())))
                set.insert(*value);
        }
    }
    return set;
}

/// The records of a list of objects; elements that are not objects are skipped.
template<typename T> QList<T> objectList(const Json& object, std::string_view key)
{
    QList<T> result;
    const Json* list = JsonRead::find(object, key);
    if (!list || !list->is_array())
        return result;
    for (const Json& element : *list) {
        if (element.is_object())
            result.append(T::fromJson(element));
    }
    return result;
}

template<typename T> Json listJson(const QList<T>& list)
{
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(size_t(list.size()));
    for (const T& item : list)
        array.push_back(item.toJson());
    return array;
}

} // namespace Velmora::JsonFields
