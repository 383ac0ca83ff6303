#pragma once

class QAction;
class QMenu;

namespace vondrel {

// The destructive role of a menu item: its text is drawn in the system red, as the platform
// style draws an item that deletes something.
namespace DestructiveItem {

// Marks `action` and gives its menu the style that draws the mark.
void mark(QMenu* menu, QAction* action);
bool isMarked(const QAction* action);

} // namespace DestructiveItem

} // namespace vondrel
