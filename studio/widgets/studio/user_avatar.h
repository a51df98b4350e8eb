#pragma once

#include "models/user_profile.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QNetworkReply;

namespace Velmora {

/// A round avatar: the profile's photo when it has one and it loads, else the first letter of
/// the display name upper-cased ("?" without a name) on the accent colour, the letter 0.42 of
/// the size and at least 14 px. Photos are fetched once per address (http and https only) and
/// shared between avatars; an address that fails keeps the letter.
class UserAvatar : public QWidget {
    Q_OBJECT
public:
    explicit UserAvatar(int size = 30, QWidget* parent = nullptr);
    ~UserAvatar() override;

    void setProfile(const std::optional<UserProfile>& profile);

    /// The letter shown without a photo.
    QString initial() const { return m_initial; }
    /// Whether the photo is shown (it loaded and decoded).
    bool showsPhoto() const { return !m_photo.isNull(); }

    static QString initialFor(const QString& name);
    /// The letter's pixel size for an avatar of `size`.
    static int letterSize(int size) { return std::max(14, qRound(size * 0.42)); }

Q_SIGNALS:
    /// The photo finished loading (`loaded` false when it failed and the letter stays).
    void photoFinished(bool loaded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadPhoto(const QString& address);

    QString m_initial = QStringLiteral("?");
    QString m_photoAddress;
    QImage m_photo;
    QPointer<QNetworkReply> m_reply;
};

} // namespace Velmora
