#pragma once

#include "controllers/workspace_types.h"

#include <QAbstractButton>
#include <QPointer>

#include <array>

class QVariantAnimation;

namespace Velmora {

class CoalescedCall;
class WorkspaceController;
struct VelmoraProject;

/// One stage in the stage bar: a round badge (a check mark once done, else the stage's number,
/// or the problem count of a check that warns) and, when expanded, the current stage's icon and
/// the label. The current stage stands out in the brand gradient.
class StagePill : public QAbstractButton {
    Q_OBJECT
public:
    explicit StagePill(Stage stage, QWidget* parent = nullptr);

    Stage stage() const { return m_stage; }
    const QString& badge() const { return m_badge; }
    const QString& label() const { return m_label; }
    bool isCurrent() const { return m_current; }
    bool isExpanded() const { return m_expanded; }
    StageState state() const { return m_state; }
    void setContent(
        const QString& label, const QString& badge, StageState state, bool current, bool expanded);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Stage m_stage;
    QString m_label;
    QString m_badge;
    StageState m_state = StageState::todo;
    bool m_current = false;
    bool m_expanded = true;
    bool m_hovered = false;
};

/// The short line between two pills; it fills in when the stage before it is done.
class StageConnector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;
    explicit StageConnector(QWidget* parent = nullptr);
    bool isDone() const { return m_done; }
    void setDone(bool done);
    QSize sizeHint() const override { return { 18, 28 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_done = false;
    qreal m_fill = 0;
    QVariantAnimation* m_animation = nullptr;
};

/// The five stages in order, data to ship, each a pill that goes to its stage. In the full bar
/// every pill shows its label; the compact bar expands only the current stage's pill and gives
/// the others their label as a tooltip.
class StageBar : public QWidget {
    Q_OBJECT
public:
    /// Below this width in the middle of the top bar, the bar is compact.
    static constexpr int kCompactBelow = 680;

    explicit StageBar(WorkspaceController& workspace, QWidget* parent = nullptr);
    ~StageBar() override;

    /// The label of a stage's pill: the stage's own, except "Build · written/all" once the
    /// project has pages.
    static QString labelFor(Stage stage, const VelmoraProject& project);
    /// The badge: a check mark once done, the problem count of a check that warns, else the
    /// stage's number.
    static QString badgeFor(Stage stage, StageState state, int checkProblems);

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    StagePill* pill(Stage stage) const { return m_pills[size_t(stage)]; }
    StageConnector* connector(int index) const { return m_connectors[size_t(index)]; }

    void refresh();

private:
    QPointer<WorkspaceController> m_workspace;
    std::array<StagePill*, 5> m_pills {};
    std::array<StageConnector*, 4> m_connectors {};
    std::unique_ptr<CoalescedCall> m_refresh;
    bool m_compact = false;
};

} // namespace Velmora
