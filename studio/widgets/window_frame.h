#pragma once

#include "widgets/screen_table.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace Velmora {

class StudioMenuBar;
class TitleBar;

/// The frame around every screen: the title bar with its menus above the screen of the
/// current route. It mirrors the open routes it is given (showEntries): one screen per open
/// entry (so a screen below the top keeps its state), built from the screen table when the
/// entry opens and deleted when it leaves. A screen that cannot be built is replaced by a short
/// notice, so the window is never blank. `framePresented` reports each painted frame.
///
/// The shell feeds it the navigator's stack and lends the menus what they act on.
class WindowFrame : public QWidget {
    Q_OBJECT
public:
    explicit WindowFrame(ScreenTable& screens, QWidget* parent = nullptr);
    ~WindowFrame() override;

    /// Shows the open entries, bottom first; the last one is the current screen. Screens of
    /// entries no longer open are deleted first.
    void showEntries(const QList<ScreenEntry>& entries);

    TitleBar* titleBar() const { return m_titleBar; }
    StudioMenuBar* menuBar() const;
    /// The screen shown now.
    QWidget* currentScreen() const;
    /// The screen of an open entry.
    QWidget* screenFor(quint64 entryId) const { return m_screens.value(entryId); }

    /// The notice shown for a route whose screen could not be built.
    static QWidget* makeFailedScreen(const QString& route, const QString& reason);

Q_SIGNALS:
    /// The current screen finished painting a frame (reported once painting is over).
    void framePresented();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build(const ScreenEntry& entry);
    void showAbout();

    ScreenTable& m_table;
    TitleBar* m_titleBar;
    QStackedWidget* m_stack;
    QHash<quint64, QPointer<QWidget>> m_screens;
    bool m_framePending = false;
};

} // namespace Velmora
