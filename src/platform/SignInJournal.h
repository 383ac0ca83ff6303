#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace vondrel::SignInJournal {

// Logins a sign-in stores under the id of an account it has not saved yet. The id is noted
// before the login is stored and forgotten once the account list that holds it is saved (or
// the login is removed again), so whatever a crash cuts short leaves a note, and the next
// start removes a login that no saved account refers to. Only ids: never a login.
// One note per tool, so one tool's sign-in never touches another's.
QString path(const QString& provider);
// False when it could not be written (`problem` then says why): the login must then not be
// stored.
// `asideSeen`: what the caller saw set aside when noting (kept with the note, read back as it
// was given; none when unknown). `settings`: the identity of the settings whose list the
// account is for (CopyOwner; empty when unknown).
bool note(const QString& provider, const QUuid& id, QString* problem = nullptr,
          const std::optional<QStringList>& asideSeen = std::nullopt, const QString& settings = {});
// The ids noted and not forgotten, oldest first; none for a note that cannot be read.
QList<QUuid> pending(const QString& provider);
struct Noted {
    QUuid id;
    std::optional<QStringList> asideSeen; // none in a note written before these were kept
    QString settings;                     // empty in a note written before these were kept
};
// As pending(), with what was kept beside each id.
QList<Noted> pendingNotes(const QString& provider);
// A note that cannot be read names nothing to remove: at the start it is moved beside itself,
// to its name followed by ".unreadable-" and `stamp`, kept for a look and read no more, with
// one line. Nothing happens to a note that reads, or to none.
void setAsideUnreadable(const QString& provider, qint64 stamp);
// False when the id stays noted (the note could not be rewritten).
bool forget(const QString& provider, const QUuid& id);

} // namespace vondrel::SignInJournal
