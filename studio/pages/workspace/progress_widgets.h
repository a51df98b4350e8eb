#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace Velmora {

/// The round badge at the top of the progress screen. While a run goes on: a blue sweep turning
/// around a disc that gently pulses, with the active step's icon; once it failed: a red-ringed
/// disc with an exclamation mark. With reduced motion the sweep and the pulse stand still.
class ProgressBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 96;

    explicit ProgressBadge(QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setFailed(bool failed);
    QString icon() const { return m_icon; }
    bool failed() const { return m_failed; }
    /// Whether the sweep and the pulse are moving now.
    bool animating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateMotion();

    QTimer* m_frames;
    QElapsedTimer m_clock;
    QString m_icon = QStringLiteral("sparkle");
    bool m_failed = false;
};

/// The 8-high bar under the step counter. Determinate: the value slides to a new one over half
/// a second, blue while running and in the error colour once failed. Indeterminate: a blue
/// segment runs along the track. With reduced motion values jump and the segment stands still.
class RunProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 8;

    explicit RunProgressBar(QWidget* parent = nullptr);

    /// A value from 0 to 1. The first value after `reset` is shown at once.
    void setValue(double value);
    void setDeterminate(bool determinate);
    void setFailed(bool failed);
    /// Forgets the value, so the next one is not animated (a new run).
    void reset();

    double value() const { return m_target; }
    bool isDeterminate() const { return m_determinate; }
    bool animating() const;

    QSize sizeHint() const override { return QSize(200, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateMotion();

    QVariantAnimation* m_slide;
    QTimer* m_frames;
    QElapsedTimer m_clock;
    double m_shown = 0;
    double m_target = 0;
    bool m_hasValue = false;
    bool m_determinate = false;
    bool m_failed = false;
};

/// A small painted state mark: the circles of the step list and the marks of the page chips.
class RunMark : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        waiting, // an empty circle
        notStarted, // a crossed-out circle
        done, // a green disc with a check
        failed, // a red disc with an exclamation mark
        pending, // three grey dots
        written, // a green check
        crossed, // a red cross
    };

    explicit RunMark(Kind kind, int size = 22, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

} // namespace Velmora
