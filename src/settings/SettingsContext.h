#pragma once

#include <QString>

namespace vondrel {

class AppState;
class MenuBarConfig;
class UserDefaults;

// Settings pages:
// - Each section of the settings window is a QWidget page, built with a SettingsContext plus
//   the services it names in its constructor, so a test builds one page alone.
// - A page reads AppState / MenuBarConfig / UserDefaults and follows their change signals;
//   every user change goes at once to its preference or operation, nothing is kept to save.
// - Work a page starts to look things up runs when it is shown (showEvent), never at
//   construction; results arriving after hide or destruction are dropped (QPointer guard or a
//   generation counter bumped on hide).
// - Texts through L10n::text() with %1, %2; a page has a public retranslate() that re-sets every
//   text, and calls it itself on UserDefaults::changed(pref::appLanguage.key). Names,
//   addresses, paths and labels from data are Qt::PlainText and never looked up.
// - Values from preferences are set under QSignalBlocker, so only user picks act. Rows that
//   depend on a switch are hidden, never only disabled.
// - The window gives each page a fixed 680 x 480 area; pages lay out within it (scroll when
//   long) and never set their own window size.
struct SettingsContext {
    AppState& state;
    MenuBarConfig& menuBar;
    UserDefaults& defaults;
};

} // namespace vondrel
