#include "state/SignInOutcome.h"

#include "core/L10n.h"
#include "state/StateHelpers.h"

namespace vondrel::state {

TextRender addedButNotLiveMessage(const UserDefaults& defaults, const QString& email, TextRender reason)
{
    return [shown = shownEmail(defaults, email), reason = std::move(reason)] {
        return L10n::text("%1 was added, but not made the live account: %2")
            .arg(shown, reason ? reason() : QString());
    };
}

} // namespace vondrel::state
