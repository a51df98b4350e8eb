#pragma once

#include <QObject>

namespace Velmora {

/// Owns the studio's terminal sessions, which outlive any workspace. For now there are none:
/// runs, ports and the terminal panel come with the embedded terminal.
class TerminalController : public QObject {
    Q_OBJECT
public:
    explicit TerminalController(QObject* parent = nullptr);

    /// Nothing to do at start-up.
    void onInit() { }

    int sessionCount() const { return 0; }
};

} // namespace Velmora
