#pragma once

#include <QWidget>

namespace Velmora {

/// The gate ("/"): only a centred spinner while the session's start-up restore runs. The
/// routing itself is the route's GateRouter, so it happens even if this screen fails.
class GatePage : public QWidget {
    Q_OBJECT
public:
    explicit GatePage(QWidget* parent = nullptr);
};

} // namespace Velmora
