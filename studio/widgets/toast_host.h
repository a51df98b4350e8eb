#pragma once

#include "core/delay.h"
#include "core/toasts.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace Velmora {

/// One notice on screen: a tinted card with the kind's icon and colour, a title (one line for
/// info and success) and, for errors, the description below it.
class ToastCard : public QFrame {
    Q_OBJECT
public:
    ToastCard(Toasts::Kind kind, const QString& title, const QString& description, QWidget* parent = nullptr);

    Toasts::Kind kind() const { return m_kind; }
    QString title() const { return m_titleText; }
    QString description() const { return m_descriptionText; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();

    Toasts::Kind m_kind;
    QString m_titleText;
    QString m_descriptionText;
    QLabel* m_title;
};

/// The top layer of a window that shows what flows post to Toasts: info and success for
/// 3 seconds on one line, errors for 8 seconds with their title and description. Newest last,
/// at the window's top right, above dialogs. The lifetimes run through a Delay, so tests decide
/// when they end.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShortLife { 3000 };
    static constexpr std::chrono::milliseconds kErrorLife { 8000 };
    static constexpr int kWidth = 380;
    static constexpr int kMaxShown = 5;

    explicit ToastHost(QWidget* window, Delay delay = realDelay());

    static std::chrono::milliseconds lifeOf(Toasts::Kind kind)
    {
        return kind == Toasts::Kind::error ? kErrorLife : kShortLife;
    }

    /// The cards on screen, oldest first.
    QList<ToastCard*> cards() const;
    void post(Toasts::Kind kind, const QString& title, const QString& description = {});
    /// Raises the toast layers of `window` above everything else in it.
    static void raiseAll(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> expire(QPointer<ToastCard> card, std::chrono::milliseconds life);
    void remove(ToastCard* card);
    void place();

    QWidget* m_window;
    QVBoxLayout* m_column;
    Delay m_delay;
};

} // namespace Velmora
