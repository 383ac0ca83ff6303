/*
 * Reads and writes the mark that says which settings stored a copy, and derives the mark a copy
 * carries after a store. read() accepts empty text, a plain string ("shared" or a single
 * identity), or a JSON array of owner objects and "shared" strings. text() writes the plain forms
 * where they fit, and the array otherwise. afterStore() joins the two: it reads the old mark, puts
 * `self` last with its current folder and device, and writes the mark again.
 */
#include "platform/CopyOwner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel::CopyOwner {

namespace {
const QString identityMember = QStringLiteral("identity");
const QString folderMember = QStringLiteral("folder");
const QString deviceMember = QStringLiteral("device");
} // namespace

bool Mark::has(const QString& identity) const
{
    return std::any_of(owners.cbegin(), owners.cend(),
                       [&identity](const Owner& owner) { return owner.identity == identity; });
}

void Mark::drop(const QString& identity)
{
    // Every owner with this identity is removed, not only the first one.
    owners.removeIf([&identity](const Owner& owner) { return owner.identity == identity; });
}

bool owns(const QString& identity, const QString& text)
{
    // An empty identity never owns anything, whatever the mark says.
    return !identity.isEmpty() && read(text).has(identity);
}

Mark read(const QString& text)
{
    Mark mark;
    if (text.isEmpty())
        return mark;
    if (text == shared) {
        mark.othersUnknown = true;
        return mark;
    }
    // Any other text not starting with "[" is the older single-owner form: one identity with no
    // folder or device.
    if (!text.startsWith(QLatin1Char('['))) {
        mark.owners.append(Owner(text));
        return mark;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // A set that does not read names settings nobody can tell: none of them is known gone.
    if (!doc.isArray()) {
        mark.othersUnknown = true;
        return mark;
    }
    for (const QJsonValue& entry : doc.array()) {
        if (entry.isString() && entry.toString() == shared) {
            mark.othersUnknown = true;
            continue;
        }
        // A non-object entry gives an empty object and so an empty identity, which counts as
        // unknown others.
        const QJsonObject o = entry.toObject();
        const QString identity = o.value(identityMember).toString();
        if (identity.isEmpty()) {
            mark.othersUnknown = true;
            continue;
        }
        // A missing folder reads as empty and a missing device as 0, meaning not known.
        mark.owners.append(Owner(identity, o.value(folderMember).toString(),
                                 static_cast<quint64>(o.value(deviceMember).toInteger())));
    }
    return mark;
}

QString text(const Mark& mark)
{
    // An empty mark gives empty text, which the store turns into no owners entry at all.
    if (mark.isEmpty())
        return {};
    if (mark.owners.isEmpty())
        return shared;
    // One owner whose folder is not known keeps the form older versions wrote.
    if (!mark.othersUnknown && mark.owners.size() == 1 && mark.owners.first().folder.isEmpty() &&
        mark.owners.first().device == 0 && !mark.owners.first().identity.startsWith(QLatin1Char('[')) &&
        mark.owners.first().identity != shared)
        return mark.owners.first().identity;
    // In the array, "shared" comes first when others are unknown. Each owner carries folder and
    // device only when known: A, and B in "/x" on volume 5, give
    // [{"identity":"A"},{"identity":"B","folder":"/x","device":5}].
    QJsonArray entries;
    if (mark.othersUnknown)
        entries.append(shared);
    for (const Owner& owner : mark.owners) {
        QJsonObject o{{identityMember, owner.identity}};
        if (!owner.folder.isEmpty())
            o.insert(folderMember, owner.folder);
        if (owner.device != 0)
            o.insert(deviceMember, static_cast<qint64>(owner.device));
        entries.append(o);
    }
    return QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

QString afterStore(const std::optional<QString>& before, const Owner& self)
{
    // Without an identity, the old mark is kept as it was, and a new copy gets none.
    if (self.identity.isEmpty())
        return before.value_or(QString());
    Mark mark = before ? read(*before) : Mark();
    // Where these settings are now: a folder moved since, or a mark of before folders were kept.
    mark.drop(self.identity);
    // With `before` "A", storing as B gives [A, B]. With `before` "shared", it gives ["shared",
    // B], since the unknown others stay.
    mark.owners.append(self);
    return text(mark);
}

} // namespace vondrel::CopyOwner
