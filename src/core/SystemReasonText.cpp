/*
 * Maps a system failure reason to a translated text when it names one of four known errors, else
 * returns it unchanged.
 */
#include "core/SystemReasonText.h"

#include "core/L10n.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vondrel {

namespace {

// The C library's English texts are the keys; the running one may word them otherwise.
constexpr std::array<std::pair<int, const char*>, 4> kReasons{{
    {ENOSPC, "No space left on device"},
    {EDQUOT, "Disk quota exceeded"},
    {EACCES, "Permission denied"},
    {EROFS, "Read-only file system"},
}};

bool names(const QString& reason, const QString& text)
{
    // Without this an empty library text would match any reason that ends in ": ".
    if (text.isEmpty())
        return false;
    if (reason.compare(text, Qt::CaseInsensitive) == 0)
        return true;
    return reason.endsWith(QStringLiteral(": ") + text, Qt::CaseInsensitive);
}

} // namespace

QString shownSystemReason(const QString& reason)
{
    const QString trimmed = reason.trimmed();
    // Each entry is tried against its English text and the running library's wording; the first
    // match wins, and an unmatched reason comes back untrimmed.
    for (const auto& [code, english] : kReasons) {
        if (names(trimmed, QString::fromUtf8(english)) ||
            names(trimmed, QString::fromLocal8Bit(std::strerror(code))))
            return L10n::text(english);
    }
    return reason;
}

} // namespace vondrel
