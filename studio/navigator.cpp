/*
 * Keeps a table of named routes and a stack of open entries, each owning the scope its route's
 * binding made. Every move goes through navigate or a pop, which first rebuild the stack and then
 * give the removed slots to commit, so stackChanged fires before their scopes are destroyed. A new
 * entry with a scope gets onReady after the window's next frame, found by its id. afterFrame
 * queues callbacks until framePresented, or uses a zero-delay timer when no frame is expected.
 */
#include "navigator.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace Velmora {

Navigator::Navigator(QObject* parent)
    : QObject(parent)
{ }

Navigator::~Navigator()
{
    // Scopes close their controllers; do it while the navigator is still whole.
    std::vector<std::unique_ptr<Slot>> removed;
    // The scopes are destroyed from the local vector after m_stack is already empty, so a closing
    // controller never sees its own slot in the stack.
    removed.swap(m_stack);
    removed.clear();
}

Navigator& Navigator::instance()
{
    // A function-local static, built on first use and destroyed at program exit.
    static Navigator navigator;
    return navigator;
}

void Navigator::setRoutes(QList<RouteSpec> routes)
{
    m_routes = std::move(routes);
}

bool Navigator::hasRoute(const QString& name) const
{
    return route(name) != nullptr;
}

bool Navigator::toNamed(const QString& name, std::any arguments)
{
    return navigate(Operation::push, name, std::move(arguments));
}

bool Navigator::offNamed(const QString& name, std::any arguments)
{
    // On an empty stack there is nothing to replace, so this pushes.
    return navigate(m_stack.empty() ? Operation::push : Operation::replaceTop, name, std::move(arguments));
}

bool Navigator::offAllNamed(const QString& name, std::any arguments)
{
    return navigate(Operation::replaceAll, name, std::move(arguments));
}

bool Navigator::back()
{
    // The bottom entry is never popped; with zero or one entry nothing changes.
    if (m_stack.size() < 2)
        return false;
    std::vector<std::unique_ptr<Slot>> removed;
    removed.push_back(std::move(m_stack.back()));
    m_stack.pop_back();
    commit(std::move(removed));
    return true;
}

bool Navigator::backTo(const QString& name)
{
    auto it = std::find_if(m_stack.rbegin(), m_stack.rend(),
        [&](const std::unique_ptr<Slot>& slot) { return slot->entry.name == name; });
    if (it == m_stack.rend())
        return false;
    // Counts the matched entry and everything below it: for the stack [a, b, c] and name b, keep
    // is 2, so only c is popped. Searching from the top makes the topmost of duplicate names win.
    const auto keep = std::size_t(std::distance(it, m_stack.rend()));
    // Already on top: success without emitting stackChanged.
    if (keep == m_stack.size())
        return true;
    std::vector<std::unique_ptr<Slot>> removed;
    while (m_stack.size() > keep) {
        removed.push_back(std::move(m_stack.back()));
        m_stack.pop_back();
    }
    commit(std::move(removed));
    return true;
}

bool Navigator::returnTo(const QString& name)
{
    // onReturn does not run when offAllNamed is refused.
    if (!backTo(name) && !offAllNamed(name))
        return false;
    if (const RouteSpec* spec = route(name); spec && spec->onReturn)
        spec->onReturn();
    return true;
}

void Navigator::reset()
{
    if (m_stack.empty())
        return;
    std::vector<std::unique_ptr<Slot>> removed;
    while (!m_stack.empty()) {
        removed.push_back(std::move(m_stack.back()));
        m_stack.pop_back();
    }
    commit(std::move(removed));
}

QString Navigator::currentRoute() const
{
    return m_stack.empty() ? QString() : m_stack.back()->entry.name;
}

const std::any& Navigator::arguments() const
{
    // A static empty value, so a reference can be returned while nothing is open.
    static const std::any none;
    return m_stack.empty() ? none : m_stack.back()->entry.arguments;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const auto& slot : m_stack)
        names.append(slot->entry.name);
    return names;
}

QList<Navigator::Entry> Navigator::entries() const
{
    QList<Entry> list;
    for (const auto& slot : m_stack)
        list.append(slot->entry);
    return list;
}

const RouteSpec* Navigator::route(const QString& name) const
{
    for (const RouteSpec& spec : m_routes) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

bool Navigator::navigate(Operation operation, const QString& requested, std::any arguments)
{
    // Follow the guards' redirects to the route that really opens.
    QString name = requested;
    const RouteSpec* spec = nullptr;
    // Each hop looks the name up again and runs its guards; a guard naming its own route counts as
    // no redirect. Up to kMaxRedirects redirects are followed, and one more is refused.
    for (int hops = 0;; ++hops) {
        spec = route(name);
        if (!spec) {
            qWarning("Velmora: no route named %s", qPrintable(name));
            return false;
        }
        std::optional<QString> redirect;
        for (const RouteGuard& guard : spec->guards) {
            redirect = guard(name);
            if (redirect)
                break;
        }
        if (!redirect || *redirect == name)
            break;
        if (hops == kMaxRedirects) {
            qWarning("Velmora: the guards of %s redirect in a loop", qPrintable(requested));
            return false;
        }
        name = *redirect;
        arguments.reset(); // the argument belonged to the route that was refused
    }
    const bool redirected = name != requested;

    // The only entry already is this route without arguments, so no entry, id or scope is made and
    // nothing is emitted.
    if (operation == Operation::replaceAll && m_stack.size() == 1 && m_stack.front()->entry.name == name
        && !m_stack.front()->entry.arguments.has_value() && !arguments.has_value())
        return true;
    // For example, a guard that sends a push of "/projects" to "/login" while "/login" is on top
    // pushes nothing.
    if (operation == Operation::push && redirected && currentRoute() == name)
        return true; // already where the guard sends us

    auto slot = std::make_unique<Slot>();
    slot->entry.name = name;
    slot->entry.arguments = std::move(arguments);
    // The binding runs before the stack or the id counter is touched, so a throw leaves both
    // unchanged.
    if (spec->binding) {
        try {
            slot->scope = spec->binding(slot->entry.arguments);
        } catch (const std::exception& error) {
            qCritical("Velmora: could not open %s: %s", qPrintable(name), error.what());
            return false;
        }
    }
    // The counter only grows, so a fresh push of the same route gets a new id.
    slot->entry.id = m_nextId++;
    const quint64 id = slot->entry.id;

    std::vector<std::unique_ptr<Slot>> removed;
    switch (operation) {
    case Operation::push:
        break;
    case Operation::replaceTop:
        if (!m_stack.empty()) {
            removed.push_back(std::move(m_stack.back()));
            m_stack.pop_back();
        }
        break;
    case Operation::replaceAll:
        while (!m_stack.empty()) {
            removed.push_back(std::move(m_stack.back()));
            m_stack.pop_back();
        }
        break;
    }
    // Read before the move, because slot is empty afterwards.
    const bool hasScope = slot->scope != nullptr;
    m_stack.push_back(std::move(slot));
    commit(std::move(removed));
    if (hasScope)
        scheduleReady(id);
    return true;
}

void Navigator::commit(std::vector<std::unique_ptr<Slot>> removed)
{
    Q_EMIT stackChanged();
    // Now that no screen shows them any more, close the removed entries' controllers, the most
    // recently opened first.
    removed.clear();
}

void Navigator::afterFrame(QObject* context, std::function<void()> callback)
{
    // Queued only when a frame source is set and says it will paint; otherwise the timer is tied
    // to context, and Qt drops it if context is destroyed.
    if (m_frameSource && m_expectsFrames && m_expectsFrames()) {
        m_frameCallbacks.append({ QPointer<QObject>(context), std::move(callback) });
        return;
    }
    QTimer::singleShot(0, context, std::move(callback));
}

void Navigator::setFrameSource(QObject* source, std::function<bool()> expectsFrames)
{
    m_frameSource = source;
    m_expectsFrames = std::move(expectsFrames);
}

void Navigator::framePresented()
{
    // The list is swapped out first, so a callback that calls afterFrame again waits for the
    // following frame instead of growing this loop.
    const QList<FrameCallback> due = std::exchange(m_frameCallbacks, {});
    for (const FrameCallback& entry : due) {
        if (entry.context)
            entry.callback();
    }
}

void Navigator::scheduleReady(quint64 id)
{
    // The entry's screen is built on stackChanged; its controllers get ready once it is painted.
    afterFrame(this, [this, id] {
        for (const auto& slot : m_stack) {
            if (slot->entry.id == id && slot->scope) {
                slot->scope->onReady();
                return;
            }
        }
    });
}

} // namespace Velmora
