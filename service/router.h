#pragma once

#include "service/http_types.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace Velmora::Service {

/// A handler answers one request; it may wait (co_await) as long as it needs.
using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest request)>;

/// Maps a method and a path to a handler. Patterns are "/"-separated segments without a leading
/// "/"; a segment written "<name>" matches any one non-empty segment and is captured under
/// that name ("v1/ai/<target>").
class Router {
public:
    void add(const QByteArray& method, const QString& pattern, Handler handler);

    struct Match {
        const Handler* handler = nullptr; // none: no route for this method and path
        QMap<QString, QString> params;
        QList<QByteArray> allowedMethods; // when the path matched under other methods only
    };
    Match match(const QByteArray& method, const QString& path) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace Velmora::Service
