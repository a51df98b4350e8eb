/*
 * Gets feature ideas for one page from the AI, keeps them as cards and turns a chosen card into a
 * page edit. suggestFeatures posts the user's request, marks the page as the one ideas are loading
 * for when nothing else is busy, and awaits _suggest. _suggest runs the actual work as an Action
 * under _guard, labelled with the page title. The action reads the page's files, asks the AI while
 * naming titles to avoid, drops titles already seen and numbers each new card with a serial.
 * applySuggestion and dismissSuggestion find cards by that serial.
 */
#include "controllers/workspace_controller.h"
#include "core/toasts.h"

#include <QPointer>

// Ideas for a written page: fetched from the AI, shown as cards, each turned into an AI edit.
namespace Velmora {

QCoro::Task<> WorkspaceController::suggestFeatures(QString pageId, bool more)
{
    _say(ConversationId::page(pageId),
        more ? QStringLiteral("More ideas for this page.")
             : QStringLiteral("Suggest features for this page."),
        true);
    // The controller may be destroyed during the await; `alive` is checked before touching its
    // members again.
    QPointer<WorkspaceController> alive(this);
    // A call made while another flow is busy neither sets nor clears the ideas marker, so it does
    // not disturb that flow's marker.
    const bool mine = !isBusy();
    if (mine)
        m_assistant.setIdeasFor(pageId);
    co_await _suggest(pageId, more);
    if (alive && mine)
        m_assistant.setIdeasFor(std::nullopt);
}

QCoro::Task<> WorkspaceController::_suggest(QString pageId, bool more)
{
    const PageSpec* page = m_project.pageById(pageId);
    if (!page)
        co_return;
    Action suggest = [this, pageId, more]() -> QCoro::Task<> {
        QPointer<WorkspaceController> alive(this);
        const QList<CodeFile> files = co_await readPageFiles(pageId);
        if (!alive)
            co_return;
        // The page is looked up again after the await rather than carrying the pointer from before
        // it across.
        const PageSpec& page = _pageStill(pageId);
        // A first request forgets earlier titles, so old ideas may come back; "more" keeps them,
        // so the AI is told to avoid every title shown so far.
        if (!more)
            m_assistant.clearSeen(pageId);
        const QSet<QString> seen = suggestionsSeen().value(pageId);
        const QStringList avoid(seen.cbegin(), seen.cend());
        const PageSuggestResult answer = co_await ai().pageSuggest(m_project, page, avoid, files);
        if (!alive)
            co_return;

        // `known` grows as titles are accepted, so repeats within one answer drop too: seen {A}
        // and answer A, B, B give fresh [B].
        QSet<QString> known = suggestionsSeen().value(pageId);
        QList<PageSuggestion> fresh;
        for (PageSuggestion suggestion : answer.suggestions) {
            if (known.contains(suggestion.title))
                continue;
            known.insert(suggestion.title);
            suggestion.serial = m_assistant.nextSuggestionSerial();
            fresh.append(std::move(suggestion));
        }
        m_assistant.markSeen(pageId, fresh);
        QMap<QString, QList<PageSuggestion>> all = suggestions();
        // "More" appends to the page's cards; otherwise the new ones replace them. With cards [A]
        // and fresh [B], more gives [A, B] and a first request gives [B].
        all[pageId] = more ? all.value(pageId) + fresh : fresh;
        m_assistant.setSuggestions(std::move(all));
        if (fresh.isEmpty())
            _say(ConversationId::page(pageId), QStringLiteral("No new ideas this time."));
        else
            _say(ConversationId::page(pageId),
                answer.summary.trimmed().isEmpty()
                    ? QStringLiteral("Here are some ideas. Pick one to get the change as a diff.")
                    : answer.summary);
    };
    co_await _guard(QStringLiteral("Looking for ideas for ") + page->title, suggest);
}

void WorkspaceController::dismissSuggestion(const QString& pageId, quint64 serial)
{
    QMap<QString, QList<PageSuggestion>> all = suggestions();
    auto found = all.find(pageId);
    // An unknown page leaves the stored suggestions untouched.
    if (found == all.end())
        return;
    // The page keeps its entry even when its last card goes, as an empty list.
    found->removeIf([serial](const PageSuggestion& suggestion) { return suggestion.serial == serial; });
    m_assistant.setSuggestions(std::move(all));
}

QCoro::Task<> WorkspaceController::applySuggestion(QString pageId, quint64 serial)
{
    if (isBusy()) {
        Toasts::info(QStringLiteral("Please wait: ") + busy());
        co_return;
    }
    // The cards are a local copy, so `card` stays valid whatever happens to the stored
    // suggestions.
    const QList<PageSuggestion> cards = suggestions().value(pageId);
    const auto card = std::find_if(cards.cbegin(), cards.cend(),
        [serial](const PageSuggestion& suggestion) { return suggestion.serial == serial; });
    if (card == cards.cend())
        co_return;
    _say(ConversationId::page(pageId), card->title, true);
    QPointer<WorkspaceController> alive(this);
    const bool asked = co_await editPage(pageId, card->instruction, false);
    // The card is dismissed only when editPage returns true and the controller still exists.
    if (alive && asked)
        dismissSuggestion(pageId, serial);
}

} // namespace Velmora
