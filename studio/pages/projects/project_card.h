#pragma once

#include "models/project.h"
#include "widgets/studio/basics.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace Velmora {

class Spinner;
class StageSegments;

/// One recent project: its name, database and page count, the actions menu, the stage bar and
/// stage text, when it was edited, and "Continue". A click on the card or on "Continue" asks to
/// open it; while it is being opened "Continue" shows a spinner and "Opening…".
class ProjectCard : public StudioCard {
    Q_OBJECT
public:
    explicit ProjectCard(const VelmoraProject& project, QWidget* parent = nullptr);

    const VelmoraProject& project() const { return m_project; }
    void setOpening(bool opening);
    bool isOpening() const { return m_opening; }

    QPushButton* continueButton() const { return m_continue; }
    QToolButton* actionsButton() const { return m_actions; }
    StageSegments* stageBar() const { return m_stageBar; }
    QLabel* stageLabel() const { return m_stage; }

Q_SIGNALS:
    void openRequested();
    void openFolderRequested();
    void deleteRequested();

private:
    VelmoraProject m_project;
    QToolButton* m_actions;
    StageSegments* m_stageBar;
    QLabel* m_stage;
    QPushButton* m_continue;
    Spinner* m_spinner;
    bool m_opening = false;
};

/// The recent projects in rows: three to a row when the width exceeds 700, else two, 14 apart,
/// each card as wide as the width less the gaps divided by the cards per row. The grid places
/// its cards itself and tells its layout the height it needs for a width.
class ProjectGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 14;
    static constexpr int kWideFrom = 701;

    explicit ProjectGrid(QWidget* parent = nullptr);

    /// Three per row above 700, else two.
    static int perRowFor(int width) { return width >= kWideFrom ? 3 : 2; }
    static int cardWidthFor(int width) { return (width - kGap * (perRowFor(width) - 1)) / perRowFor(width); }

    void addCard(ProjectCard* card);
    /// Deletes every card.
    void clear();
    const QList<ProjectCard*>& cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowHeight() const;
    void place();

    QList<ProjectCard*> m_cards;
};

} // namespace Velmora
