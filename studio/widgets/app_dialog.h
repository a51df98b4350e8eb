#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;

namespace Velmora {

struct AppDialogOptions {
    int width = 560;
    /// Buttons for the right-aligned row at the bottom, 12 apart; see AppDialog::actionButton.
    QList<QWidget*> actions;
    /// A dismissible dialog has a close button and also closes on Escape or a click outside it.
    bool dismissible = true;
    /// Stands before the title in the header (an icon); the dialog takes it over.
    QWidget* headerIcon = nullptr;
};

struct ConfirmOptions {
    bool destructive = false;
};

/// A dialog over the whole window: a dimmed layer with a card at most `width` wide and 820
/// high, 40 from the window's edges. The header holds the title and, when dismissible, a close
/// button (tooltip "Close"); the content scrolls, padded 20; the actions sit at the bottom.
/// It lives inside the window, so nothing outside it can be clicked while it is open, and
/// toasts stay above it.
///
/// `finished` carries the value it was closed with: none (an invalid QVariant) when dismissed.
class AppDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 820;
    static constexpr int kWindowMargin = 40;
    static constexpr int kContentPadding = 20;

    AppDialog(QWidget* host, QWidget* content, const QString& title, AppDialogOptions options = {});
    ~AppDialog() override;

    /// Shows the dialog over the host's window and moves the focus into it.
    void open();
    /// Closes the dialog with `value` (none: dismissed). Only the first call counts.
    void closeWith(const QVariant& value = {});

    bool isDismissible() const { return m_dismissible; }
    QString title() const;
    QWidget* card() const { return m_card; }
    QWidget* content() const { return m_content; }
    QToolButton* closeButton() const { return m_closeButton; }

    /// A button that closes the dialog it is in with `value`.
    static QPushButton* actionButton(const QString& label, const QVariant& value, const QString& kind = {});
    /// The dialog that holds `widget`, if any.
    static AppDialog* containing(const QWidget* widget);
    /// The most recently opened dialog still open over `host`'s window.
    static AppDialog* topmost(const QWidget* host);

Q_SIGNALS:
    void finished(const QVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutCard();

    QWidget* m_window;
    QFrame* m_card;
    QWidget* m_content;
    QLabel* m_title;
    QToolButton* m_closeButton = nullptr;
    int m_width;
    bool m_dismissible;
    bool m_closed = false;
    QPointer<QWidget> m_focusBefore;
};

/// Opens a dialog and waits until it closes; gives the value it was closed with (none when
/// dismissed).
QCoro::Task<QVariant> showAppDialog(
    QWidget* host, QWidget* content, const QString& title, AppDialogOptions options = {});

/// A 460-wide dialog with the message and the buttons "Cancel" and the confirm label (in the
/// error colour when destructive). True only when the confirm button was pressed.
QCoro::Task<bool> confirmDialog(QWidget* host, const QString& confirmLabel, const QString& message,
    const QString& title, ConfirmOptions options = {});

/// The confirmation's dialog, opened but not awaited (for screens that wire it themselves).
AppDialog* openConfirmDialog(QWidget* host, const QString& confirmLabel, const QString& message,
    const QString& title, ConfirmOptions options = {});

} // namespace Velmora
