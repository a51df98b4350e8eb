/*
 * Draws each byte separately from Qt's system random source, bounded to 0 to 255, and hex-encodes
 * the bytes for use as text.
 */
#include "core/secure_random.h"

#include <QRandomGenerator>

namespace Velmora::SecureRandom {

QByteArray bytes(int n)
{
    QByteArray result(n, Qt::Uninitialized);
    QRandomGenerator* source = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        result[i] = char(source->bounded(256));
    return result;
}

QString hex(int n)
{
    return QString::fromLatin1(bytes(n).toHex());
}

} // namespace Velmora::SecureRandom
