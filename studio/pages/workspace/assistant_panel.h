#pragma once

#include "controllers/workspace_types.h"
#include "core/observable.h"
#include "pages/workspace/workspace_hooks.h"
#include "widgets/studio/growing_text_field.h"

#include <QHash>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Velmora {

class IdeasLoader;
class ListFeaturesCard;
class MessageBubble;
class SuggestionCard;
class WorkspaceController;

/// The assistant's text field: one line high, growing with its text up to six.
class AssistantInput : public GrowingTextField {
    Q_OBJECT
public:
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 6;

    explicit AssistantInput(QWidget* parent = nullptr);
};

/// The assistant beside a page (or, without a page, the Data stage's database assistant),
/// 340 wide. The header names it and shows the card of the page's own choices; the body holds
/// a hint while the conversation is empty, the conversation, the running label, the page's idea
/// cards and, while ideas are fetched for the page, the ideas loader; the footer sends what the
/// user writes: a schema request on Data, an edit of the page otherwise.
///
/// Everything is kept in place and brought up to date (coalesced) when the workspace's revision,
/// busy label, run or assistant state changes; the body then scrolls to its end.
class AssistantPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    /// The panel of a page, or of the Data stage without one.
    AssistantPanel(WorkspaceController& workspace, const WorkspaceHooks& hooks, std::optional<QString> pageId,
        QWidget* parent = nullptr);
    ~AssistantPanel() override;

    const std::optional<QString>& pageId() const { return m_pageId; }
    bool isDataStage() const { return !m_pageId.has_value(); }
    /// The page's id, or "schema".
    const ConversationId& conversation() const { return m_conversation; }

    /// Whether the user may send now: nothing runs, and the panel is the Data stage's or the
    /// page is written.
    bool canSend() const;
    /// Sends the field's text as the send control would.
    void send();
    /// Brings everything up to date now (normally coalesced).
    void refresh();

    QLabel* titleLabel() const { return m_title; }
    QToolButton* hideButton() const { return m_hide; }
    /// The hint shown while the conversation is empty; hidden otherwise.
    QLabel* hintLabel() const { return m_hint; }
    QList<MessageBubble*> bubbles() const { return m_bubbles; }
    QWidget* runningRow() const { return m_running; }
    QLabel* runningLabel() const { return m_runningLabel; }
    QList<SuggestionCard*> suggestionCards() const;
    QPushButton* moreIdeasButton() const { return m_moreIdeas; }
    QPushButton* clearIdeasButton() const { return m_clearIdeas; }
    IdeasLoader* ideasLoader() const { return m_loader; }
    QPushButton* suggestButton() const { return m_suggest; }
    QLabel* inputLabel() const { return m_inputLabel; }
    AssistantInput* input() const { return m_input; }
    QPushButton* designButton() const { return m_design; }
    QToolButton* sendButton() const { return m_send; }
    /// The card below the title (list features, sign-in options or transition), or null.
    QWidget* headerCard() const { return m_headerCard; }
    ListFeaturesCard* listFeaturesCard() const;
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class HeaderCard { none, listFeatures, authOptions, transition };
    HeaderCard headerCardKind() const;
    void refreshHeader();
    void refreshMessages(const QList<AssistantMessage>& messages);
    void refreshSuggestions(bool enabled);
    void refreshLoader(const QString& pageTitle);
    bool designsTables() const;
    bool pageWritten() const;

    QPointer<WorkspaceController> m_workspace;
    WorkspaceHooks m_hooks;
    std::optional<QString> m_pageId;
    ConversationId m_conversation;
    CoalescedCall m_refresh { this, [this] { refresh(); } };

    QLabel* m_title;
    QToolButton* m_hide;
    QVBoxLayout* m_headerLayout;
    QWidget* m_headerCard = nullptr;
    HeaderCard m_headerCardKind = HeaderCard::none;
    bool m_headerCardMade = false;

    QScrollArea* m_scroll;
    QLabel* m_hint;
    QVBoxLayout* m_messagesLayout;
    QList<MessageBubble*> m_bubbles;
    QList<AssistantMessage> m_shownMessages;
    QWidget* m_running;
    QLabel* m_runningLabel;
    QWidget* m_suggestionsArea;
    QVBoxLayout* m_cardsLayout;
    QHash<quint64, SuggestionCard*> m_cards;
    QPushButton* m_moreIdeas;
    QPushButton* m_clearIdeas;
    QVBoxLayout* m_loaderLayout;
    IdeasLoader* m_loader = nullptr;

    QPushButton* m_suggest;
    QLabel* m_inputLabel;
    AssistantInput* m_input;
    QPushButton* m_design;
    QToolButton* m_send;
};

} // namespace Velmora
