#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vondrel {

// What the stores of the tools whose logins the app renews keep of those renewals, and the rule
// read from it. A renewal spends the refresh token of the stored copy; the copy then notes that
// token as spent, so a login still holding it (live in the tool, or offered for storage) is
// known as one the copy renews, and never stored over it.
namespace RenewalNotes {

// The member the notes are kept under. Older versions read past it and drop it at their next
// save, which only forgets what was spent.
inline const QString member = QStringLiteral("supersedes");
// How many spent refresh tokens a copy notes.
inline constexpr qsizetype kept = 8;

// What is noted of a spent refresh token: its SHA-256, never the token.
QString digest(const QString& refreshToken);
// Whether a renewal from `spentRefresh` to `renewedRefresh` spent a token: the same refresh
// token renewed keeps working, and only one the vendor replaced is noted.
bool spends(const QString& spentRefresh, const QString& renewedRefresh);
// `digest` noted as the newest, once: a repeat moves to the front and keeps no older place, so
// the `kept` places hold as many spent tokens as they can.
void note(QStringList& digests, const QString& digest);
// The digests of a JSON array as stored; what is not text is dropped.
QStringList read(const QJsonValue& array);

// The id of the copy that renews the login holding `refreshToken`: its notes name the token and
// it holds another refresh token now. `refreshOfCopy` gives the refresh token of the copy under
// an id, none when there is no copy. Empty when no copy does.
QString renewalOf(const QString& refreshToken, const QMap<QString, QStringList>& notes,
                  const std::function<std::optional<QString>(const QString& id)>& refreshOfCopy);

} // namespace RenewalNotes

// What putting a stored renewal live in the tool came to: nothing to put (the tool holds no
// login a stored renewal spent), written, or not written (logged; a later try may).
enum class RenewalLive { none, written, failed };

} // namespace vondrel
