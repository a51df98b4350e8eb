#pragma once

#include "navigator.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace Velmora {

class ScreenTable;
class StudioMenuBar;
class ThemeController;
class TitleBar;

/// The frame around every screen: the title bar with its menus above the screen of the
/// current route. It mirrors the navigator's stack: one screen per open entry (so a screen
/// below the top keeps its state), built from the screen table when the entry opens and
/// deleted when it leaves. A screen that cannot be built is replaced by a short notice, so
/// the window is never blank. It tells the navigator when a frame is out.
class WindowFrame : public QWidget {
    Q_OBJECT
public:
    WindowFrame(
        Navigator& navigator, ScreenTable& screens, ThemeController* theme, QWidget* parent = nullptr);
    ~WindowFrame() override;

    TitleBar* titleBar() const { return m_titleBar; }
    StudioMenuBar* menuBar() const;
    /// The screen shown now.
    QWidget* currentScreen() const;
    /// The screen of an open entry.
    QWidget* screenFor(quint64 entryId) const { return m_screens.value(entryId); }

    /// The notice shown for a route whose screen could not be built.
    static QWidget* makeFailedScreen(const QString& route, const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    QWidget* build(const Navigator::Entry& entry);
    void showAbout();

    Navigator& m_navigator;
    ScreenTable& m_table;
    TitleBar* m_titleBar;
    QStackedWidget* m_stack;
    QHash<quint64, QPointer<QWidget>> m_screens;
    bool m_framePending = false;
};

} // namespace Velmora
