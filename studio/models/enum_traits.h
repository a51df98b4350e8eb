#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace Velmora {

/// One value of an enumeration with its stored name and what dialogs show for it.
template<typename E> struct EnumEntry {
    E value;
    const char* name; // the stored (wire) name
    const char* label = "";
    const char* description = "";
    const char* icon = "";
};

/// Specialised for each enumeration with `entries` (all values in their declared order) and,
/// for enumerations read with a fallback, `fallback`.
template<typename E> struct EnumTraits;

template<typename E> constexpr const auto& enumEntries()
{
    return EnumTraits<E>::entries;
}

template<typename E> const EnumEntry<E>& enumEntry(E value)
{
    for (const auto& entry : enumEntries<E>()) {
        if (entry.value == value)
            return entry;
    }
    return enumEntries<E>().front();
}

template<typename E> QList<E> enumValues()
{
    QList<E> values;
    for (const auto& entry : enumEntries<E>())
        values.append(entry.value);
    return values;
}

template<typename E> QString enumName(E value)
{
    return QString::fromLatin1(enumEntry(value).name);
}
template<typename E> QString enumLabel(E value)
{
    return QString::fromUtf8(enumEntry(value).label);
}
template<typename E> QString enumDescription(E value)
{
    return QString::fromUtf8(enumEntry(value).description);
}
template<typename E> QString enumIcon(E value)
{
    return QString::fromLatin1(enumEntry(value).icon);
}

/// The value with exactly this (case-sensitive) name, or none.
template<typename E> std::optional<E> tryParseEnum(QStringView name)
{
    for (const auto& entry : enumEntries<E>()) {
        if (name == QLatin1StringView(entry.name))
            return entry.value;
    }
    return std::nullopt;
}

/// The value with exactly this name, or the enumeration's fallback.
template<typename E> E parseEnum(QStringView name)
{
    return tryParseEnum<E>(name).value_or(EnumTraits<E>::fallback);
}

/// A set of values of a small enumeration; iterates in declaration order.
template<typename E> class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values)
    {
        for (E value : values)
            insert(value);
    }

    constexpr bool contains(E value) const { return m_bits & bit(value); }
    constexpr void insert(E value) { m_bits |= bit(value); }
    constexpr void remove(E value) { m_bits &= ~bit(value); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    int size() const
    {
        int count = 0;
        for (const auto& entry : enumEntries<E>())
            count += contains(entry.value) ? 1 : 0;
        return count;
    }
    /// The members in declaration order.
    QList<E> values() const
    {
        QList<E> result;
        for (const auto& entry : enumEntries<E>()) {
            if (contains(entry.value))
                result.append(entry.value);
        }
        return result;
    }
    constexpr std::uint32_t bits() const { return m_bits; }

    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr std::uint32_t bit(E value) { return std::uint32_t(1) << unsigned(value); }
    std::uint32_t m_bits = 0;
};

} // namespace Velmora
