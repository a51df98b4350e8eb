#pragma once

namespace Velmora {

class ScreenTable;

/// Registers the screen of every route ("/", "/login", "/projects", "/workspace"). Each screen
/// finds its controllers in the registry when it is built.
void registerStudioScreens(ScreenTable& table);

} // namespace Velmora
