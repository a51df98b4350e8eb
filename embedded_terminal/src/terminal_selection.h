#pragma once

#include "terminal_emulator.h"

#include <QObject>

#include <optional>

namespace Velmora {

/// The selected range of a terminal, in absolute lines (see TerminalPoint), so a selection keeps
/// covering the same text while output pushes it into the history. The view changes it with the
/// mouse; the controller reads it for copying.
class TerminalSelection : public QObject {
    Q_OBJECT
public:
    explicit TerminalSelection(QObject* parent = nullptr);

    /// The selection in reading order, or none.
    std::optional<TerminalRange> range() const { return m_range; }
    void setRange(const TerminalRange& range);
    void clear();
    bool contains(const TerminalPoint& point) const;

signals:
    void changed();

private:
    std::optional<TerminalRange> m_range;
};

} // namespace Velmora
