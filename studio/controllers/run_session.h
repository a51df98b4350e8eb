#pragma once

#include "models/enum_traits.h"

namespace Velmora {

/// The studio's two run sessions: the generated app and its API. Their session ids are "ui"
/// and "api".
enum class RunSession { app, api };

template<> struct EnumTraits<RunSession> {
    static constexpr std::array<EnumEntry<RunSession>, 2> entries { {
        { RunSession::app, "ui" },
        { RunSession::api, "api" },
    } };
};

} // namespace Velmora
