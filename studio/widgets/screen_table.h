#pragma once

#include "navigator.h"

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace Velmora {

/// Builds the screen of one open route. May throw; the window then shows a short notice in
/// place of the screen.
using ScreenFactory = std::function<QWidget*(const Navigator::Entry& entry)>;

/// The screens of the routes, registered by the pages; the window frame builds from it.
class ScreenTable {
public:
    static ScreenTable& instance();

    void add(const QString& route, ScreenFactory factory) { m_factories.insert(route, std::move(factory)); }
    ScreenFactory find(const QString& route) const { return m_factories.value(route); }
    bool contains(const QString& route) const { return m_factories.contains(route); }
    void clear() { m_factories.clear(); }

private:
    QHash<QString, ScreenFactory> m_factories;
};

} // namespace Velmora
