#pragma once

#include "core/delay.h"

#include <QToolButton>

#include <functional>

namespace Velmora {

/// The icon button "Copy selection, or all output": copies what its text source gives, then
/// shows "Copied" with a check for 2 seconds.
class CopyButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConfirmation { 2000 };

    explicit CopyButton(std::function<QString()> textSource, QWidget* parent = nullptr);

    /// The wait behind the "Copied" confirmation (tests pass one they control).
    void setDelay(Delay delay) { m_delay = std::move(delay); }
    bool showsCopied() const { return m_copied; }

    void copy();

private:
    QCoro::Task<> confirm();
    void setCopied(bool copied);

    std::function<QString()> m_textSource;
    Delay m_delay = realDelay();
    bool m_copied = false;
    quint64 m_generation = 0;
};

} // namespace Velmora
