/*
 * An application-wide event filter notes, for each wanted widget name, the milliseconds on the
 * given clock at that widget's first paint, then posts a quit once every name has a time. It needs
 * an existing QApplication, and the clock it holds by reference must outlive it.
 */
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

/// Notes the first paint of widgets by object name and quits once the last one wanted painted.
class FirstFrames : public QObject {
public:
    FirstFrames(const QElapsedTimer& clock, QStringList names)
        : m_clock(clock)
        , m_names(std::move(names))
    {
        qApp->installEventFilter(this);
    }

    QHash<QString, double> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = watched->objectName();
            if (m_names.contains(name) && !painted.contains(name)) {
                painted.insert(name, m_clock.nsecsElapsed() / 1e6);
                // The quit is posted, not called, so the current paint still completes.
                if (painted.size() == m_names.size())
                    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            }
        }
        // False lets every event reach its widget unchanged.
        return false;
    }

private:
    const QElapsedTimer& m_clock;
    QStringList m_names;
};
