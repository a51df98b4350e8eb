#pragma once

#include "models/enums.h"

#include <QWidget>

namespace Velmora {

class Spinner;

/// What a page's status dot shows, in the order the cases are tried.
enum class PageDotState { review, generating, failed, planned, errors, warnings, written };

/// A small mark before a page's title: a sparkle while an AI edit of the page waits for review,
/// a spinner while it is written, a red dot when writing failed, a hollow dot while it is only
/// planned, and for a written page a dot coloured by the last check's problems in its files.
/// The tooltip says the same in words.
class PageStatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 14;

    explicit PageStatusDot(PageDotState state = PageDotState::planned, QWidget* parent = nullptr);

    /// The first case that matches: the pending edit belongs to the page, then the page's
    /// status, then (written pages) errors, then any problem among the last check's.
    static PageDotState stateOf(PageStatus status, bool reviewPending, int errors, int problems);
    static QString tooltipOf(PageDotState state);

    PageDotState state() const { return m_state; }
    void setState(PageDotState state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageDotState m_state;
    Spinner* m_spinner;
};

} // namespace Velmora
