#include "controllers/session_controller.h"

namespace Velmora {

SessionController::SessionController(QObject* parent)
    : QObject(parent)
{
}

void SessionController::onInit() { setRestoring(false); }

void SessionController::signOut() { setProfile(std::nullopt); }

void SessionController::setProfile(std::optional<UserProfile> profile)
{
    if (m_profile == profile)
        return;
    m_profile = std::move(profile);
    Q_EMIT profileChanged();
}

void SessionController::setRestoring(bool restoring)
{
    if (m_restoring == restoring)
        return;
    m_restoring = restoring;
    Q_EMIT restoringChanged();
}

} // namespace Velmora
