/*
 * Shows a circular avatar: a cropped photo once one has loaded, otherwise an initial on the accent
 * colour. setProfile sets the initial and the tooltip. When the photo address changes, it drops
 * the old photo, aborts any pending reply and calls loadPhoto. Photos come from a process-wide
 * cache keyed by address, which the finished handler fills. Only a reply for the current address
 * updates the widget.
 */
#include "widgets/studio/user_avatar.h"

#include "themes/studio_palette.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace Velmora {

namespace {

constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;
constexpr int kPhotoTimeoutMs = 15000;

QNetworkAccessManager& network()
{
    // Created on first use and never deleted; all avatars share it.
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return *manager;
}

/// Photos by address; a null image marks an address that failed.
QHash<QString, QImage>& photoCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

} // namespace

UserAvatar::UserAvatar(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
}

UserAvatar::~UserAvatar()
{
    // Disconnecting before the abort keeps the finished handler, which the abort can trigger, from
    // running on an avatar that is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString UserAvatar::initialFor(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character, also when it is a surrogate pair.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

void UserAvatar::setProfile(const std::optional<UserProfile>& profile)
{
    m_initial = initialFor(profile ? profile->displayName : QString());
    setToolTip(profile ? profile->displayName : QString());
    const QString address = profile && profile->photo ? profile->photo->trimmed() : QString();
    // An unchanged address keeps the current photo or the pending request. An empty address only
    // clears the photo, leaving the letter.
    if (address != m_photoAddress) {
        m_photoAddress = address;
        m_photo = QImage();
        if (m_reply)
            m_reply->abort();
        if (!address.isEmpty())
            loadPhoto(address);
    }
    update();
}

void UserAvatar::loadPhoto(const QString& address)
{
    // A cached null image marks an address that failed before, so the letter stays. A cache hit
    // emits no photoFinished.
    if (const auto it = photoCache().constFind(address); it != photoCache().constEnd()) {
        m_photo = it.value();
        return;
    }
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        photoCache().insert(address, QImage());
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kPhotoTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network().get(request);
    m_reply = reply;
    // Once more than 8 MiB have arrived, the download is aborted, and the finished handler then
    // sees OperationCanceledError.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPhotoBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        QImage image;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 (no HTTP status reported) passes, as does any 2xx. Anything else leaves the
        // image null.
        if (reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300)))
            image.loadFromData(reply->readAll());
        // Canceled replies, whether from a new address or from the size limit, are not cached, so
        // that address is fetched again next time. Other failures are cached as null.
        if (reply->error() != QNetworkReply::OperationCanceledError)
            photoCache().insert(address, image);
        // A reply for an address the avatar has since left only fills the cache.
        if (address != m_photoAddress)
            return;
        m_photo = image;
        update();
        Q_EMIT photoFinished(!image.isNull());
    });
}

void UserAvatar::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath circle;
    circle.addEllipse(box);
    if (!m_photo.isNull()) {
        painter.setClipPath(circle);
        // Fill the circle, cropping the longer side.
        const QSizeF scaled = QSizeF(m_photo.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, m_photo);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accent);
    painter.drawPath(circle);
    QFont letter = font();
    letter.setPixelSize(letterSize(width()));
    letter.setWeight(QFont::DemiBold);
    painter.setFont(letter);
    painter.setPen(palette.onAccent);
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}

} // namespace Velmora
