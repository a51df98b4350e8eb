/*
 * Routes notices through one process-wide Toasts object: each static helper emits posted on that
 * instance, with the text as the title.
 */
#include "core/toasts.h"

namespace Velmora {

Toasts& Toasts::instance()
{
    static Toasts toasts;
    return toasts;
}

void Toasts::info(const QString& text)
{
    Q_EMIT instance().posted(Kind::info, text, {});
}

void Toasts::success(const QString& text)
{
    Q_EMIT instance().posted(Kind::success, text, {});
}

void Toasts::error(const QString& title, const QString& description)
{
    Q_EMIT instance().posted(Kind::error, title, description);
}

} // namespace Velmora
