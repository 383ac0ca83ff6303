/*
 * Accepts only text made of dot-separated decimal numbers, at least two of them and 32 characters
 * at most.
 */
#include "claude/ClaudeVersion.h"

#include <QStringList>

namespace vondrel {

bool isPureSemver(const QString& text)
{
    if (text.isEmpty() || text.size() > 32)
        return false;
    // Empty parts are kept so that "1..2" or "1." fail below; "1.2" passes, while "12" and
    // "1.2-beta" fail.
    const QStringList parts = text.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    return true;
}

} // namespace vondrel
