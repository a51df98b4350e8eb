#pragma once

#include <QHash>
#include <QString>

#include <any>
#include <functional>

class QWidget;

namespace Velmora {

/// One open route as the window frame shows it: `id` tells a fresh opening of the same route
/// from the one already shown; `arguments` is what the route was opened with.
struct ScreenEntry {
    quint64 id = 0;
    QString name;
    std::any arguments;
};

/// Builds the screen of one open route. May throw; the window then shows a short notice in
/// place of the screen.
using ScreenFactory = std::function<QWidget*(const ScreenEntry& entry)>;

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
