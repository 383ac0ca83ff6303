/*
 * Builds the error raised when a file cannot be written. The constructor fixes an untranslated log
 * message for what(), while userFacingText() translates the same format and the reason each time
 * it is called. Paths under the home folder are shown with "~".
 */
#include "core/FileWriteError.h"

#include "core/L10n.h"
#include "core/SystemReasonText.h"

#include <QDir>

namespace vondrel {

namespace {
// Shorter in a banner: the home folder as "~".
QString shownPath(const QString& path)
{
    const QString home = QDir::homePath();
    // Requires the separator after the home path, so a home of "/home/a" does not shorten
    // "/home/ab". A home of "/" is excluded because it would shorten every absolute path.
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

const char* const kText = "Could not write %1: %2";
} // namespace

FileWriteError::FileWriteError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason)),
      m_what(QString::fromUtf8(kText).arg(shownPath(m_path), m_reason).toUtf8())
{
}

QString FileWriteError::userFacingText() const
{
    // The untranslated format string serves as the lookup key for the translation.
    return L10n::text(kText).arg(shownPath(m_path), shownSystemReason(m_reason));
}

} // namespace vondrel
