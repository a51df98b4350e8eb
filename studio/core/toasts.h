#pragma once

#include <QObject>
#include <QString>

namespace Velmora {

/// Short notices for the user. Controllers and flows post them here; the window's toast host
/// shows them (info and success for 3 s on one line, errors for 8 s with a title and a
/// description). Tests connect to `posted` and record what a flow said.
class Toasts : public QObject {
    Q_OBJECT
public:
    enum class Kind { info, success, error };
    Q_ENUM(Kind)

    static Toasts& instance();

    static void info(const QString& text);
    static void success(const QString& text);
    static void error(const QString& title, const QString& description = {});

Q_SIGNALS:
    /// For info and success the text is in `title` and `description` is empty.
    void posted(Velmora::Toasts::Kind kind, const QString& title, const QString& description);
};

} // namespace Velmora
