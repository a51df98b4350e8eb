#pragma once

#include "core/delay.h"
#include "pages/workspace/workspace_hooks.h"
#include "services/ai/ai_records.h"
#include "widgets/studio/basics.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace Velmora {

class FlowLayout;
class Tag;
class WorkspaceController;

/// One message of an assistant conversation. The user's own words sit at the right in a bubble
/// at most 270 wide; the studio's answers are plain text across the panel. Both can be selected.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBubbleWidth = 270;

    MessageBubble(const QString& text, bool fromUser, QWidget* parent = nullptr);

    QString text() const;
    bool fromUser() const { return m_fromUser; }
    QLabel* label() const { return m_label; }
    /// The bubble around the user's words; null for the studio's.
    QWidget* bubble() const { return m_bubble; }

private:
    QLabel* m_label;
    QWidget* m_bubble = nullptr;
    bool m_fromUser;
};

/// One idea for a page: what kind of change and where it lands, the title, the detail, and the
/// buttons that drop it or ask the AI to build it.
class SuggestionCard : public StudioCard {
    Q_OBJECT
public:
    explicit SuggestionCard(const PageSuggestion& suggestion, QWidget* parent = nullptr);

    quint64 serial() const { return m_serial; }
    QString title() const;
    /// Both buttons work only while the page is written and nothing runs.
    void setActionsEnabled(bool enabled);
    QPushButton* dismissButton() const { return m_dismiss; }
    QPushButton* buildButton() const { return m_build; }
    QStringList tagTexts() const;

Q_SIGNALS:
    void dismissClicked();
    void buildClicked();

private:
    quint64 m_serial;
    QLabel* m_title;
    QList<Tag*> m_tags;
    QPushButton* m_dismiss;
    QPushButton* m_build;
};

/// What the assistant shows while the AI looks for ideas: a pulsing bulb, what it does now, and
/// three pulsing placeholders where the cards will come. The phase line moves on every 2.6 s
/// and stays on the last one. Pulses stand still under reduced motion.
class IdeasLoader : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPhaseStep { 2600 };
    static constexpr int kPulseMs = 1200;

    /// The phases, without their "…".
    static const QStringList& phases();
    /// The wait between phases of every loader made afterwards; empty for the real one.
    static void setPhaseDelay(Delay delay);

    explicit IdeasLoader(const QString& pageTitle, QWidget* parent = nullptr);
    ~IdeasLoader() override;

    int phase() const { return m_phase; }
    QString phaseText() const;
    QString titleText() const;
    /// Whether the pulse is moving now.
    bool pulsing() const;
    /// The pulse, from 0 to 1; the placeholders and the bulb follow it.
    double pulse() const { return m_pulse; }

Q_SIGNALS:
    void phaseChanged(int phase);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> stepPhases(Delay delay);
    void updateMotion();

    QLabel* m_title;
    QLabel* m_phaseLabel;
    QVariantAnimation* m_pulseAnimation;
    double m_pulse = 0.5;
    int m_phase = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// The list page's card in the assistant's header: "List features", "Change" (the list-features
/// dialog), and a tag for the paging and one per feature the page has.
class ListFeaturesCard : public StudioCard {
    Q_OBJECT
public:
    ListFeaturesCard(WorkspaceController& workspace, const WorkspaceHooks& hooks, const QString& pageId,
        QWidget* parent = nullptr);

    void refresh();
    QPushButton* changeButton() const { return m_change; }
    QStringList tagTexts() const;

private:
    QPointer<WorkspaceController> m_workspace;
    std::function<void(const QString&)> m_open;
    QString m_pageId;
    QPushButton* m_change;
    QWidget* m_tags;
    FlowLayout* m_tagFlow;
    QStringList m_shown;
};

} // namespace Velmora
