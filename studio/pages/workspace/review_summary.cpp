/*
 * Builds the review's summary pane: the AI's explanation, three safety checks and, when offered, a
 * box that asks for a revised edit. ReviewSummary::showEdit fills all of them again from the edit
 * and the flags the caller passes. It leaves the text typed in the revise box alone, and only
 * clearRevise empties it. The Revise button sends the box's plain text as reviseClicked without
 * checking it.
 */
#include "pages/workspace/review_summary.h"

#include "pages/workspace/review_parts.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace Velmora {

using namespace Layouting;
using ReviewParts::uiFont;

// --- ReviseBox ---

ReviseBox::ReviseBox(QWidget* parent)
    : GrowingTextField(kMinLines, kMaxLines,
        QStringLiteral("Ask for a different version, for example: keep the filter, but as chips"), parent)
{
    setObjectName(QStringLiteral("reviewReviseBox"));
}

// --- ReviewSummary ---

ReviewSummary::ReviewSummary(QWidget* parent)
    : QWidget(parent)
    , m_explanation(makeLabel(QString(), QStringLiteral("soft")))
    , m_pageFiles(makeCheck(QStringLiteral("safetyFiles")))
    , m_deletions(makeCheck(QStringLiteral("safetyDeletions")))
    , m_checkedAgain(makeCheck(QStringLiteral("safetyCheckedAgain")))
    , m_reviseArea(new QWidget)
    , m_box(new ReviseBox)
    , m_revise(makeButton(QStringLiteral("Revise edit"), {}, QStringLiteral("restart")))
{
    setObjectName(QStringLiteral("reviewSummary"));
    setFixedWidth(kWidth);
    m_explanation->setObjectName(QStringLiteral("reviewExplanation"));
    m_explanation->setWordWrap(true);
    // The explanation can be selected by mouse and keyboard, so it can be copied.
    m_explanation->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_explanation->setFont(uiFont(13));
    m_revise->setObjectName(QStringLiteral("reviewRevise"));

    auto* checksTitle = makeLabel(QStringLiteral("Safety checks"), QStringLiteral("strong"));
    auto* checks = new StudioCard;
    checks->setObjectName(QStringLiteral("reviewSafetyChecks"));
    checks->setPadding(14);
    checks->setRadius(10);
    Column {
        checksTitle,
        Space { 4 },
        Row { m_pageFiles.mark, stretched(m_pageFiles.text) }.spacing(8),
        Row { m_deletions.mark, stretched(m_deletions.text) }.spacing(8),
        Row { m_checkedAgain.mark, stretched(m_checkedAgain.text) }.spacing(8),
    }
        .spacing(8)
        .attachTo(checks);

    Column {
        new SectionLabel(QStringLiteral("Not happy?")),
        Space { 8 },
        m_box,
        Space { 10 },
        Row { Stretch {}, m_revise },
    }
        .attachTo(m_reviseArea);

    auto* content = Column {
        new SectionLabel(QStringLiteral("What changed")),
        Space { 8 },
        m_explanation,
        Space { 18 },
        checks,
        Space { 22 },
        m_reviseArea,
        Stretch {},
    }
                        .margins(18, 16, 18, 18)
                        .emerge();
    auto* scroll = makeVerticalScroll(content);
    Column { scroll }.margins(1, 0, 0, 0).attachTo(this);

    // Sends the text as typed, even when empty. The box is not cleared here.
    connect(m_revise, &QPushButton::clicked, this, [this] { Q_EMIT reviseClicked(m_box->toPlainText()); });
}

ReviewSummary::Check ReviewSummary::makeCheck(const QString& name)
{
    auto* text = makeLabel(QString(), QStringLiteral("soft"));
    text->setObjectName(name);
    text->setWordWrap(true);
    text->setFont(uiFont(12));
    // Every check starts as passed; showEdit sets its real state.
    auto* mark = new IconMark(QStringLiteral("check-circle"), "success", 16);
    mark->setObjectName(name + QStringLiteral("Mark"));
    return { mark, text };
}

void ReviewSummary::showCheck(const Check& check, bool passed, const QString& text)
{
    // The icon, its colour and the tooltip all follow `passed`; the caller supplies the text.
    check.mark->setIcon(passed ? QStringLiteral("check-circle") : QStringLiteral("warning"),
        passed ? ColorRef("success") : ColorRef("warning"));
    check.mark->setToolTip(passed ? QStringLiteral("Passed") : QStringLiteral("Not passed"));
    check.text->setText(text);
}

void ReviewSummary::showEdit(const PendingEdit& edit, bool busy, bool onlyPageFiles, bool offerRevise)
{
    // An explanation of only whitespace counts as none and gets the fallback sentence.
    const QString explanation = edit.explanation.trimmed();
    m_explanation->setText(
        explanation.isEmpty() ? QStringLiteral("The AI proposes these changes.") : explanation);
    // Whether only page files change is decided by the caller and passed in.
    showCheck(m_pageFiles, onlyPageFiles, QStringLiteral("Only page files are changed"));
    // Passes only when nothing is deleted; 2 deletions read "2 file(s) deleted" beside a warning
    // mark.
    showCheck(m_deletions, edit.deletions.isEmpty(),
        edit.deletions.isEmpty() ? QStringLiteral("No files deleted")
                                 : QStringLiteral("%1 file(s) deleted").arg(edit.deletions.size()));
    // Always shown as passed: it states what accepting does rather than testing the edit.
    showCheck(m_checkedAgain, true, QStringLiteral("Checked again after you accept"));
    m_reviseArea->setVisible(offerRevise);
    // While busy only the button is disabled; the box stays editable.
    m_revise->setEnabled(!busy);
}

void ReviewSummary::clearRevise()
{
    m_box->clear();
}

bool ReviewSummary::offersRevise() const
{
    // isHidden gives the flag showEdit set, even while the summary itself is not on screen,
    // whereas isVisible would also depend on the parents.
    return !m_reviseArea->isHidden();
}

void ReviewSummary::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.fillRect(rect(), palette.panel);
    // A 1-wide divider down the left edge. The scroll area's left margin of 1 leaves that column
    // uncovered.
    painter.fillRect(QRect(0, 0, 1, height()), palette.divider);
}

} // namespace Velmora
