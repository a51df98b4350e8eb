/*
 * Routes are kept in the order they were added, and a path is split on "/" and compared segment by
 * segment. The first route whose method and segments both match wins. When a path matches only
 * under other methods, those methods are collected, so the caller can tell a wrong method from a
 * missing route.
 */
#include "service/router.h"

namespace Velmora::Service {

namespace {

bool matches(const QStringList& pattern, const QStringList& segments, QMap<QString, QString>* params)
{
    // Segment counts must be equal, so "v1/ai/<target>" never matches "v1/ai" or "v1/ai/x/y".
    if (pattern.size() != segments.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString& expected = pattern.at(i);
        if (expected.startsWith(QLatin1Char('<')) && expected.endsWith(QLatin1Char('>'))) {
            // A placeholder needs a non-empty segment: "v1/ai/" splits into a trailing empty
            // segment and fails.
            if (segments.at(i).isEmpty())
                return false;
            if (params)
                params->insert(expected.mid(1, expected.size() - 2), segments.at(i));
        } else if (expected != segments.at(i)) {
            return false;
        }
    }
    return true;
}

} // namespace

void Router::add(const QByteArray& method, const QString& pattern, Handler handler)
{
    m_routes.push_back({ method, pattern.split(QLatin1Char('/')), std::move(handler) });
}

Router::Match Router::match(const QByteArray& method, const QString& path) const
{
    Match result;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const Route& route : m_routes) {
        if (route.method != method) {
            // Collects other methods for this path without duplicates; for example, a PUT to a
            // path routed for GET and POST yields both.
            if (matches(route.segments, segments, nullptr) && !result.allowedMethods.contains(route.method))
                result.allowedMethods.append(route.method);
            continue;
        }
        QMap<QString, QString> params;
        if (matches(route.segments, segments, &params)) {
            // The pointer refers into m_routes, so it stays valid only while no route is added.
            result.handler = &route.handler;
            result.params = std::move(params);
            // Once a handler is found, the methods gathered from earlier routes no longer apply.
            result.allowedMethods.clear();
            return result;
        }
    }
    return result;
}

} // namespace Velmora::Service
