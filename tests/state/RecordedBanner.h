#pragma once

#include "state/BannerHooks.h"

#include <QStringList>
#include <optional>

namespace vondrel::test {

// The owner's banner as the tests of a part play it: each clear and set noted in `calls`
// ("clear banner", "banner"), the text shown kept worded in `shown` and, when `render` is
// given, how to word it again (what the banner's render hook answers; empty without one).
inline BannerHooks recordedBanner(QStringList& calls, std::optional<QString>& shown, TextRender* render = nullptr)
{
    BannerHooks hooks;
    hooks.render = [render] {
        return render ? *render : TextRender();
    };
    hooks.clear = [&calls, &shown, render] {
        calls << QStringLiteral("clear banner");
        shown.reset();
        if (render)
            *render = nullptr;
    };
    hooks.set = [&calls, &shown, render](TextRender text) {
        calls << QStringLiteral("banner");
        shown = text ? std::optional(text()) : std::nullopt;
        if (render)
            *render = std::move(text);
    };
    return hooks;
}

} // namespace vondrel::test
