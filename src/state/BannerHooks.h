#pragma once

#include <QString>
#include <functional>

namespace vondrel {

// Words a shown text in the language chosen at the moment of the call.
using TextRender = std::function<QString()>;

// The owner's banner as a part sees it. The banner stays the owner's, so a part's flow and
// the owner's own flows tell the user things in one place.
struct BannerHooks {
    std::function<TextRender()> render; // how it words what it shows now; empty for nothing
    std::function<void()> clear;
    std::function<void(TextRender)> set;
};

} // namespace vondrel
