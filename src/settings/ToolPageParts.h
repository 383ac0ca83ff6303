#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QMessageBox;
class QWidget;

namespace vondrel {

// Pieces the tool sections share: path values, secondary texts, the removal confirmation
// and account flows started without the page keeping them.
namespace ToolPageParts {

// `path` with `home` written "~" when it leads the path and is followed by "/" or the end;
// "/home/u2/x" stays whole for the home "/home/u". Display only.
QString homeAbbreviated(const QString& path, const QString& home);

// A selectable path value in the fixed-width caption font, secondary colour.
QLabel* pathLabel(QWidget* parent);
// A plain text in the secondary colour (caption font when `caption`).
QLabel* secondaryLabel(QWidget* parent, bool caption);
// Gives `widget`'s text the secondary colour of its palette.
void setSecondary(QWidget* widget);

// A title on the leading side and a value on the trailing side of one row.
QHBoxLayout* labelledRow(QLabel* title, QWidget* value);

// The window-modal removal question: "Remove" (destructive) runs `onRemove`; "Cancel",
// Escape and closing run nothing. Returns the open dialog, deleted when it closes.
QMessageBox* openRemovalDialog(QWidget* parent, const QString& title, const QString& body,
                               std::function<void()> onRemove);

// Runs an AppState flow to its end without anyone awaiting it; it outlives the page.
void detach(QCoro::Task<void> flow);

} // namespace ToolPageParts
} // namespace vondrel
