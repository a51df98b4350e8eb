#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Velmora {

/// What a route's binding made for one entry of the navigation stack: the controllers that live
/// exactly as long as that entry. `onReady` runs once the entry's first frame is out; the
/// destructor closes and removes what the binding made.
class RouteScope {
public:
    virtual ~RouteScope() = default;
    virtual void onReady() { }
};

/// Decides whether a route may open. Returns the route to open instead, or none to go on.
using RouteGuard = std::function<std::optional<QString>(const QString& route)>;

/// Makes the route-bound controllers for one push of the route, from its navigation argument.
/// May throw; the navigation is then refused.
using RouteBinding = std::function<std::unique_ptr<RouteScope>(const std::any& arguments)>;

/// One named route: its guards (run in order, the first redirect wins), its binding, and what
/// runs when a navigation returns to it (returnTo), such as reading its screen's data again.
struct RouteSpec {
    QString name;
    QList<RouteGuard> guards;
    RouteBinding binding;
    std::function<void()> onReturn = {};
};

/// The studio's navigation: the table of named routes, the stack of open routes, the sign-in
/// guard and the per-route controller lifetime. It knows nothing of widgets or controllers:
/// the rules of moving between screens are in Navigation (navigation.h), which controllers and
/// screens call, and the shell shows `stackChanged` in the window frame, one screen per entry.
///
/// A route removed from the stack first leaves the stack (observers drop its screen on
/// `stackChanged`), then its scope is destroyed, so a screen never outlives its controller.
class Navigator : public QObject {
    Q_OBJECT
public:
    /// One open route. `id` is unique for the life of the process, so observers can tell a
    /// fresh push of the same route from the entry they already show.
    struct Entry {
        quint64 id = 0;
        QString name;
        std::any arguments;
    };

    /// How many redirects one navigation may follow before it is refused as a loop.
    static constexpr int kMaxRedirects = 8;

    explicit Navigator(QObject* parent = nullptr);
    ~Navigator() override;

    /// The studio's one navigator.
    static Navigator& instance();

    /// Replaces the route table. The stack is left as it is.
    void setRoutes(QList<RouteSpec> routes);
    bool hasRoute(const QString& name) const;

    /// Pushes the route, or the route its guards send to instead (a redirect to the route that is
    /// already on top pushes nothing). Returns false when the navigation is refused: an unknown
    /// route, a loop of redirects or a failing binding; the stack is then unchanged.
    bool toNamed(const QString& name, std::any arguments = {});
    /// Replaces the top entry with the route.
    bool offNamed(const QString& name, std::any arguments = {});
    /// Replaces the whole stack with the route. When the stack already is exactly that route
    /// (without arguments), nothing changes.
    bool offAllNamed(const QString& name, std::any arguments = {});
    /// Pops the top entry unless it is the last one. Returns whether it popped.
    bool back();
    /// Pops entries until `name` is on top. Returns false (and pops nothing) when it is not open.
    bool backTo(const QString& name);
    /// Goes back to `name` when it is open, else replaces the whole stack with it; then runs the
    /// route's onReturn. Returns whether it got there.
    bool returnTo(const QString& name);
    /// Removes every entry (and closes its controllers); used when the studio shuts down.
    void reset();

    /// The name of the top entry, or empty while nothing is open.
    QString currentRoute() const;
    /// The argument of the top entry.
    const std::any& arguments() const;
    /// The names of the open routes, bottom first.
    QStringList routeNames() const;
    /// The open entries, bottom first.
    QList<Entry> entries() const;
    bool canPop() const { return m_stack.size() > 1; }

    /// Runs `callback` once the next frame of the window is out (the window frame reports its
    /// frames); while no frame is expected, on the next turn of the event loop. Dropped when
    /// `context` is destroyed first.
    void afterFrame(QObject* context, std::function<void()> callback);
    /// The window frame that shows the stack: `expectsFrames` says whether it will paint (it is
    /// visible), and it calls framePresented after each paint.
    void setFrameSource(QObject* source, std::function<bool()> expectsFrames);
    void framePresented();

Q_SIGNALS:
    /// The stack changed (push, pop, replacement). Emitted after the stack is updated and
    /// before the scopes of removed entries are destroyed.
    void stackChanged();

private:
    struct Slot {
        Entry entry;
        std::unique_ptr<RouteScope> scope;
    };
    enum class Operation { push, replaceTop, replaceAll };

    bool navigate(Operation operation, const QString& name, std::any arguments);
    const RouteSpec* route(const QString& name) const;
    void commit(std::vector<std::unique_ptr<Slot>> removed);
    void scheduleReady(quint64 id);

    struct FrameCallback {
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    QList<RouteSpec> m_routes;
    QPointer<QObject> m_frameSource;
    std::function<bool()> m_expectsFrames;
    QList<FrameCallback> m_frameCallbacks;
    std::vector<std::unique_ptr<Slot>> m_stack;
    quint64 m_nextId = 1;
};

} // namespace Velmora
