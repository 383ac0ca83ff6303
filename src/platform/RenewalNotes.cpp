/*
 * Notes a stored login copy's spent refresh tokens as SHA-256 hex digests, newest first and at
 * most `kept`, and finds the copy whose notes name a token still in use while the copy itself now
 * holds another.
 */
#include "platform/RenewalNotes.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace vondrel::RenewalNotes {

QString digest(const QString& refreshToken)
{
    // The token is hashed as UTF-8, and the result is 64 lowercase hex characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(refreshToken.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool spends(const QString& spentRefresh, const QString& renewedRefresh)
{
    return !spentRefresh.isEmpty() && renewedRefresh != spentRefresh;
}

void note(QStringList& digests, const QString& digest)
{
    digests.removeAll(digest);
    digests.prepend(digest);
    // With `kept` at 8, a ninth distinct digest pushes out the oldest.
    if (digests.size() > kept)
        digests.resize(kept);
}

QStringList read(const QJsonValue& array)
{
    QStringList digests;
    for (const QJsonValue& digest : array.toArray()) {
        if (digest.isString())
            digests.append(digest.toString());
    }
    return digests;
}

QString renewalOf(const QString& refreshToken, const QMap<QString, QStringList>& notes,
                  const std::function<std::optional<QString>(const QString& id)>& refreshOfCopy)
{
    if (refreshToken.isEmpty() || notes.isEmpty())
        return {};
    const QString spent = digest(refreshToken);
    for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
        if (!it->contains(spent))
            continue;
        // The map is walked in ascending id order, so the first matching id wins. A copy with no
        // refresh token, or still holding this very one, is not the renewal.
        if (const std::optional<QString> held = refreshOfCopy(it.key()); held && *held != refreshToken)
            return it.key();
    }
    return {};
}

} // namespace vondrel::RenewalNotes
