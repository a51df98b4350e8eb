#pragma once

#include "services/er_diagram/er_diagram.h"

namespace Velmora::ErLayout {

/// Places the cards (their rows and depths set; rects are sized, not placed) and routes the
/// links (ends set, points empty). Returns the drawing's size.
QSizeF layOut(QList<ErCard>& cards, QList<ErLink>& links, const ErLayoutOptions& options);

} // namespace Velmora::ErLayout
