/*
 * Builds a usage error whose message is rendered now and whose render function is kept, shared, to
 * render it again.
 */
#include "state/UsageErrorState.h"

namespace vondrel {

UsageErrorState UsageErrorState::rendered(bool isExpired, bool isRateLimited, std::function<QString()> render)
{
    QString message = render();
    return UsageErrorState(isExpired, isRateLimited, std::move(message),
                           std::make_shared<const std::function<QString()>>(std::move(render)));
}

} // namespace vondrel
