#pragma once

#include "models/enum_traits.h"

namespace Velmora {

/// How the studio picks between its dark and light palettes. Stored by name under
/// "appearance_mode"; a missing or unknown name means dark.
enum class AppearanceMode { system, light, dark };

template<> struct EnumTraits<AppearanceMode> {
    static constexpr AppearanceMode fallback = AppearanceMode::dark;
    static constexpr std::array<EnumEntry<AppearanceMode>, 3> entries { {
        { AppearanceMode::system, "system", "Match the system",
            "Follows the desktop's light or dark setting.", "monitor" },
        { AppearanceMode::light, "light", "Light", "", "sun" },
        { AppearanceMode::dark, "dark", "Dark", "", "moon" },
    } };
};

} // namespace Velmora
