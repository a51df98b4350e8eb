#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace Velmora {

/// The signed-in Velmora account, as `account/profile` describes it.
struct UserProfile {
    QString userName;
    QString displayName;
    QString email;
    std::optional<QString> photo; // web address of the avatar picture
    std::optional<QString> accessToken; // GitHub token granted to the account; never shown or logged
    bool github = true;
    bool google = false;

    static UserProfile fromJson(const Json& data)
    {
        UserProfile profile;
        profile.userName = JsonRead::text(data, "userName");
        profile.displayName = JsonRead::text(data, "displayName", profile.userName);
        profile.email = JsonRead::text(data, "email");
        profile.photo = JsonRead::optionalText(data, "photo");
        profile.accessToken = JsonRead::optionalText(data, "accessToken");
        profile.github = JsonRead::notFalse(data, "github");
        profile.google = JsonRead::isTrue(data, "google");
        return profile;
    }

    bool operator==(const UserProfile&) const = default;
};

} // namespace Velmora
