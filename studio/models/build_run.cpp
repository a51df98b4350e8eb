/*
 * Holds the progress of a tracked run as an ordered list of step and state pairs, together with
 * the fixed tips that each step offers. A BuildRun starts with every step waiting. Callers move
 * steps on through mark and read them back through active, state, count or anyFailed, each of
 * which scans the list from front to back. runStepTips depends only on the step, so the same step
 * always yields the same tips in the same order.
 */
#include "models/build_run.h"

namespace Velmora {

QStringList runStepTips(RunStep step)
{
    // runTip in the view picks one entry every kTipTicks ticks and wraps around, so the order of
    // each list is the order in which its tips are shown.
    switch (step) {
    case RunStep::schema:
        return { QStringLiteral("The AI proposes SQL. Nothing touches your database until you apply it."),
            QStringLiteral("A sign-in table is included, so the app can have accounts and roles."),
            QStringLiteral(
                "Ask the assistant for changes: \"add a phone column\", \"keep a history of bookings\"."),
            QStringLiteral(
                "Once the SQL is applied, Velmora reads the tables back and builds the app from them.") };
    case RunStep::baseApp:
        return {
            QStringLiteral(
                "This step uses templates only: an Express API and a Flutter shell, the same every time."),
            QStringLiteral("npm install and flutter pub get can take a minute the first time."),
            QStringLiteral(
                "The base app holds the shared wiring: sign-in, the router, the menu and roles.")
        };
    case RunStep::plan:
        return {
            QStringLiteral(
                "The plan lists each page with its route, tables and endpoints, before any code is written."),
            QStringLiteral("You can rename, reorder or remove planned pages afterwards."),
            QStringLiteral("The plan also suggests a colour and a navigation layout. Change them under App "
                           "theme and App "
                           "layout.")
        };
    case RunStep::pages:
        return { QStringLiteral(
                     "Everything written is plain code: an Express route and a Flutter screen per page."),
            QStringLiteral(
                "Pages are written 4 at a time, so a large app takes about as long as a few pages."),
            QStringLiteral(
                "Every page is behind sign-in, and roles are enforced by the base app, not page code."),
            QStringLiteral("When it is done, open any page to see its API code and UI code side by side."),
            QStringLiteral("Ask the assistant to change a page. Its edit comes back as a diff you review.") };
    case RunStep::edits:
        return { QStringLiteral(
                     "The AI reads the page's API and UI code, then changes only the files that page owns."),
            QStringLiteral(
                "Each page is changed by its own AI call, so an edit never reaches another page's code."),
            QStringLiteral("Every change comes back as one diff. Nothing is written until you accept it."),
            QStringLiteral("You can leave out any file in the review, or discard the whole change.") };
    case RunStep::check:
        return { QStringLiteral("flutter analyze looks for errors in every Dart file of the app."),
            QStringLiteral(
                "Each API route is loaded in Node, so a broken import shows up now, not at run time."),
            QStringLiteral("Errors open in the Problems tab, where \"Fix with AI\" can repair them.") };
    }
    // Reached only for a value outside the enum; an empty list makes runTip return an empty
    // string.
    return {};
}

BuildRun::BuildRun(QString runTitle, const QList<RunStep>& runSteps, Retry retryAction)
    : title(std::move(runTitle))
    , startedAt(Timestamp::now())
    , retry(std::move(retryAction))
{
    // Steps keep the given order, and a repeated step becomes a separate entry; every entry starts
    // waiting.
    for (RunStep step : runSteps)
        steps.append({ step, RunStepState::waiting });
}

std::optional<RunStep> BuildRun::active() const
{
    // Scans the whole list instead of stopping at the first match, so with several active steps
    // the last one wins; with none active the result is nullopt.
    std::optional<RunStep> last;
    for (const auto& [step, state] : steps) {
        if (state == RunStepState::active)
            last = step;
    }
    return last;
}

std::optional<RunStepState> BuildRun::state(RunStep step) const
{
    // Returns the state of the first entry for the step, or nullopt when the run lacks the step,
    // which is what has() tests.
    for (const auto& [candidate, state] : steps) {
        if (candidate == step)
            return state;
    }
    return std::nullopt;
}

void BuildRun::mark(RunStep step, RunStepState state)
{
    // Updates every entry for the step, so a repeated step changes all its copies; a step the run
    // lacks changes nothing.
    for (auto& entry : steps) {
        if (entry.first == step)
            entry.second = state;
    }
}

bool BuildRun::anyFailed() const
{
    // True as soon as one step is failed.
    return count(RunStepState::failed) > 0;
}

int BuildRun::count(RunStepState wanted) const
{
    int n = 0;
    // Counts exact matches; for example, the states done, done, active and waiting give
    // count(done) == 2.
    for (const auto& entry : steps)
        n += entry.second == wanted ? 1 : 0;
    return n;
}

} // namespace Velmora
