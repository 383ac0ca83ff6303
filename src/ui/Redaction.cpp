/*
 * Switches placeholder drawing on or off for every TextLabel in a widget tree, the root included.
 * Labels marked readable on themselves, or on an ancestor up to the root, stay readable.
 */
#include "ui/Redaction.h"

#include "ui/TextLabel.h"

#include <QVariant>

namespace vondrel::Redaction {

namespace {
constexpr const char* kReadable = "vondrelKeepReadable";

bool readable(const QWidget* label, const QWidget* root)
{
    // The walk stops at the root, so a mark on a widget above the root does not count.
    for (const QWidget* w = label; w; w = w->parentWidget()) {
        if (w->property(kReadable).toBool())
            return true;
        if (w == root)
            break;
    }
    return false;
}
} // namespace

void apply(QWidget* root, bool redacted)
{
    if (!root)
        return;
    QList<TextLabel*> labels = root->findChildren<TextLabel*>();
    // findChildren leaves out the root itself, so a root that is a label is added separately.
    if (auto* self = dynamic_cast<TextLabel*>(root))
        labels.prepend(self);
    for (TextLabel* label : labels)
        label->setRedacted(redacted && !readable(label, root));
}

void keepReadable(QWidget* widget)
{
    if (widget)
        widget->setProperty(kReadable, true);
}

} // namespace vondrel::Redaction
