/*
 * Masks e-mail addresses for display. A regular expression finds candidates in a text, and each
 * one is rewritten from its grapheme clusters. The rewrite keeps at most three leading local-part
 * characters and the last domain label, and replaces everything else with "*".
 */
#include "core/EmailMasking.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace vondrel {

namespace {

QStringList graphemes(const QString& text)
{
    QStringList out;
    // Splits on grapheme boundaries so that an accented letter or emoji counts as one character
    // when the first three are kept.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

qsizetype lastIndexOf(const QStringList& chars, const QString& c, qsizetype from = -1)
{
    for (qsizetype i = (from < 0 ? chars.size() - 1 : from); i >= 0; --i) {
        if (chars[i] == c)
            return i;
    }
    return -1;
}

} // namespace

QString maskedAsEmailAddress(const QString& text)
{
    const QStringList chars = graphemes(text);
    const qsizetype at = lastIndexOf(chars, QStringLiteral("@"));
    // Text with no "@", or one that starts with "@", is returned unchanged. The last "@" splits
    // the parts, so a local part may itself contain "@".
    if (at <= 0)
        return text;
    const QStringList local = chars.mid(0, at);
    const QStringList domain = chars.mid(at + 1);
    const QString kept = local.mid(0, qMin<qsizetype>(3, local.size())).join(QString());
    // A bracketed domain, or a domain with no dot that has text on both sides, keeps no label and
    // ends in "*@*".
    if (!domain.isEmpty() && domain.first() != QStringLiteral("[")) {
        const qsizetype dot = lastIndexOf(domain, QStringLiteral("."));
        if (dot > 0 && dot < domain.size() - 1)
            return kept + QStringLiteral("*@*.") + domain.mid(dot + 1).join(QString());
    }
    return kept + QStringLiteral("*@*");
}

QString obfuscatedEmail(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}.-]+\\.[\\p{L}]{2,64}"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        return text;
    QList<QRegularExpressionMatch> matches;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        matches.append(it.next());
    if (matches.isEmpty())
        return text;
    QString result = text;
    // Replacing from the last match backwards keeps the offsets of earlier matches valid while
    // lengths change.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        const qsizetype start = m->capturedStart();
        const qsizetype length = m->capturedLength();
        if (start < 0 || start + length > result.size())
            continue;
        result.replace(start, length, maskedAsEmailAddress(m->captured()));
    }
    return result;
}

} // namespace vondrel
