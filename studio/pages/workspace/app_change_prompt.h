#pragma once

#include "core/observable.h"
#include "models/project.h"
#include "models/working_records.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/growing_text_field.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Velmora {

class WorkspaceController;

/// The app-change request box: two lines high, growing with its text up to six.
class AppChangeField : public GrowingTextField {
    Q_OBJECT
public:
    static constexpr int kMinLines = 2;
    static constexpr int kMaxLines = 6;

    explicit AppChangeField(QWidget* parent = nullptr);
};

/// One step of the proposed change: a checkbox bound to the step's tick, what the step does
/// and its detail (four lines at most, the whole text as tooltip).
class AppChangeStepRow : public QWidget {
    Q_OBJECT
public:
    explicit AppChangeStepRow(QWidget* parent = nullptr);

    /// `tickable`: the checkbox may be changed.
    void setStep(
        const QString& title, const QString& meta, const QString& detail, bool ticked, bool tickable);

    QCheckBox* checkBox() const { return m_tick; }
    QString title() const;
    QString meta() const;
    QString detail() const;

Q_SIGNALS:
    void tickToggled(bool ticked);

private:
    QCheckBox* m_tick;
    QLabel* m_title;
    QLabel* m_meta;
    QLabel* m_detail;
};

/// The plan view's card for app-wide changes: a request to the AI, the last two messages of
/// the app conversation, a spinner while something runs outside a tracked run, and the
/// proposed change with a row per step, its main button and "Discard".
///
/// Everything is made once and brought up to date in place (coalesced) when the workspace's
/// busy label, run, revision, review or conversations change; the typed request survives.
class AppChangePrompt : public StudioCard {
    Q_OBJECT
public:
    explicit AppChangePrompt(WorkspaceController& workspace, QWidget* parent = nullptr);

    /// The main button's label for a change: "Start with the database" while its ticked
    /// database step has not been asked for, "Continue" once that SQL was applied, else
    /// "Carry out".
    static QString mainButtonLabel(const AppChange& change);
    /// Whether the main button may run: nothing runs, the change is not waiting for its SQL and
    /// at least one step is ticked.
    static bool canCarryOut(const AppChange& change, bool busy);
    /// What a step's row says it does: "Change the database", "New page: " + title or
    /// "Change " + the page's title (its id when the project does not know it).
    static QString stepTitle(const AppChangeStep& step, const VelmoraProject& project);
    /// The line under a new page's title: its route, then "only " + its roles when it has any.
    static QString stepMeta(const AppChangeStep& step);

    /// Sends the request in the field, as "Ask AI" and Ctrl + Enter do.
    void send();

    AppChangeField* field() const { return m_field; }
    QPushButton* askButton() const { return m_ask; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* goToDataButton() const { return m_goToData; }
    /// The rows of the proposed change's steps, in order (none without a proposal).
    QList<AppChangeStepRow*> stepRows() const;
    /// The texts of the conversation messages shown (at most two).
    QStringList shownMessages() const;
    bool showsSpinner() const;
    bool showsProposal() const;
    bool showsWaiting() const;

private:
    void refresh();
    void syncMessages();
    void syncProposal(bool busy);

    QPointer<WorkspaceController> m_workspace;
    CoalescedCall m_refresh { this, [this] { refresh(); } };

    AppChangeField* m_field;
    QPushButton* m_ask;
    QWidget* m_messages;
    QList<QLabel*> m_messageLabels;
    QWidget* m_busyRow;
    QLabel* m_busyLabel;
    QWidget* m_proposal;
    QWidget* m_rowsBox;
    QList<AppChangeStepRow*> m_rows;
    QWidget* m_waiting;
    QPushButton* m_goToData;
    QPushButton* m_discard;
    QPushButton* m_main;
};

} // namespace Velmora
