#pragma once

#include "models/user_profile.h"

#include <QObject>

#include <optional>

namespace Velmora {

/// The one owner of the signed-in state. For now it restores nothing and reports signed out;
/// the browser sign-in and the profile load come with the account service.
class SessionController : public QObject {
    Q_OBJECT
public:
    explicit SessionController(QObject* parent = nullptr);

    /// Runs once when the controller is registered: restores the stored session.
    void onInit();

    const std::optional<UserProfile>& profile() const { return m_profile; }
    bool restoring() const { return m_restoring; }
    bool isSignedIn() const { return m_profile.has_value(); }

    void signOut();

Q_SIGNALS:
    void profileChanged();
    void restoringChanged();

private:
    void setProfile(std::optional<UserProfile> profile);
    void setRestoring(bool restoring);

    std::optional<UserProfile> m_profile;
    bool m_restoring = true;
};

} // namespace Velmora
