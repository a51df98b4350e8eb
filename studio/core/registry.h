#pragma once

#include <QObject>
#include <QPointer>

#include <typeindex>
#include <unordered_map>

namespace Velmora {

/// Finds the studio's controllers by type from anywhere: the four long-lived ones (theme,
/// session, projects, terminals) are put once at start-up; the workspace controller is put by
/// the workspace route and taken away with it. The registry does not own what it holds.
class Registry {
public:
    template<typename T> static void put(T* object) { entries()[std::type_index(typeid(T))] = object; }

    /// The registered object of this type, or nullptr.
    template<typename T> static T* find()
    {
        const auto it = entries().find(std::type_index(typeid(T)));
        return it == entries().end() ? nullptr : static_cast<T*>(it->second.data());
    }

    /// The registered object of this type; it must be there.
    template<typename T> static T& get()
    {
        T* object = find<T>();
        Q_ASSERT_X(object, "Registry::get", typeid(T).name());
        return *object;
    }

    /// Removes the entry when it still holds `object` (or any object when none is given).
    template<typename T> static void remove(T* object = nullptr)
    {
        const auto it = entries().find(std::type_index(typeid(T)));
        if (it != entries().end() && (!object || it->second.data() == object))
            entries().erase(it);
    }

    static void clear() { entries().clear(); }

private:
    static std::unordered_map<std::type_index, QPointer<QObject>>& entries()
    {
        static std::unordered_map<std::type_index, QPointer<QObject>> map;
        return map;
    }
};

} // namespace Velmora
