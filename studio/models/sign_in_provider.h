#pragma once

#include "models/enum_traits.h"

#include <array>

namespace Velmora {

/// Who a browser sign-in goes through. The name is the account service's word for it (its
/// `auth/<name>/...` pages); the label is what messages and buttons say.
enum class SignInProvider { gitHub, google };

template<> struct EnumTraits<SignInProvider> {
    static constexpr std::array<EnumEntry<SignInProvider>, 2> entries { {
        { SignInProvider::gitHub, "github", "GitHub" },
        { SignInProvider::google, "google", "Google" },
    } };
};

} // namespace Velmora
