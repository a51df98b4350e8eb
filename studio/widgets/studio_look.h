#pragma once

class QWidget;

namespace Velmora {

/// Dresses the application in the current palette: the Fusion style, the studio's font, the
/// style sheet made from the palette and the palette of `window` (the application's own
/// palette is left to the platform, which tells the system appearance). Call again after the
/// appearance changed: every widget is restyled and repainted.
void applyStudioLook(QWidget* window);

/// The parts of the look that do not depend on the palette: the Fusion style and the font.
void prepareStudioStyle();

} // namespace Velmora
