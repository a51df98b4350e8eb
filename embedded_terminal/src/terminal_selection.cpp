/*
 * Stores the selection normalized to reading order and emits changed only when the stored value
 * really changes, so repeated ranges or clearing an empty selection stay silent.
 */
#include "terminal_selection.h"

namespace Velmora {

TerminalSelection::TerminalSelection(QObject* parent)
    : QObject(parent)
{ }

void TerminalSelection::setRange(const TerminalRange& range)
{
    const TerminalRange normalized = range.normalized();
    if (m_range == normalized)
        return;
    m_range = normalized;
    emit changed();
}

void TerminalSelection::clear()
{
    if (!m_range)
        return;
    m_range.reset();
    emit changed();
}

bool TerminalSelection::contains(const TerminalPoint& point) const
{
    // The end point is exclusive.
    return m_range && m_range->start <= point && point < m_range->end;
}

} // namespace Velmora
