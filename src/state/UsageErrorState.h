#pragma once

#include <QMetaType>
#include <QString>
#include <functional>
#include <memory>

namespace vondrel {

// One account's usage error as the popover rows and the widget snapshot show it.
struct UsageErrorState {
    bool isExpired = false;     // the login is no longer accepted: needs a new login
    bool isRateLimited = false; // the usage endpoint refused for now
    QString message;            // shown when not an expiry, in the language of the moment
    bool isNetwork = false;     // no answer came: nothing in the settings can help
    // Makes `message` again after a language change; none for a text that stays.
    std::shared_ptr<const std::function<QString()>> render;

    UsageErrorState() = default;
    UsageErrorState(bool isExpired, bool isRateLimited, QString message,
                    std::shared_ptr<const std::function<QString()>> render = {})
        : isExpired(isExpired), isRateLimited(isRateLimited), message(std::move(message)),
          render(std::move(render))
    {
    }

    // The message made now by `render`, and again whenever the language changes.
    static UsageErrorState rendered(bool isExpired, bool isRateLimited, std::function<QString()> render);
    // How the text is made again makes no difference to what is shown.
    bool operator==(const UsageErrorState& other) const
    {
        return isExpired == other.isExpired && isRateLimited == other.isRateLimited &&
               isNetwork == other.isNetwork && message == other.message;
    }
};

} // namespace vondrel

Q_DECLARE_METATYPE(vondrel::UsageErrorState)
