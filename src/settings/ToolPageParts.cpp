/*
 * Shared building blocks for the tool settings sections. They shorten home paths, make plain
 * labels tinted with the palette's secondary colour, lay out title/value rows and raise the
 * removal question. detach() hands an account flow to a wrapper coroutine that logs any
 * std::exception, so a page can start a flow and drop it.
 */
#include "settings/ToolPageParts.h"

#include "base/FileLog.h"
#include "core/L10n.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

namespace vondrel::ToolPageParts {

QString homeAbbreviated(const QString& path, const QString& home)
{
    // An empty home or "/" leaves the path whole, so "/" on its own never turns into "~".
    if (home.isEmpty() || home == QLatin1String("/") || !path.startsWith(home))
        return path;
    // The character after the prefix must end a folder name. For home "/home/u", "/home/u/src"
    // gives "~/src" and "/home/u" gives "~".
    if (path.size() == home.size() || path.at(home.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QLabel* secondaryLabel(QWidget* parent, bool caption)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (caption)
        label->setFont(TextStyles::font(TextStyle::Caption));
    setSecondary(label);
    return label;
}

void setSecondary(QWidget* widget)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, SystemColors::secondary().resolve(pal));
    widget->setPalette(pal);
}

QHBoxLayout* labelledRow(QLabel* title, QWidget* value)
{
    auto* row = new QHBoxLayout;
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

QLabel* pathLabel(QWidget* parent)
{
    QLabel* label = secondaryLabel(parent, false);
    // Paths stay on one line, in the fixed-width system font at the caption's pixel size.
    label->setWordWrap(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(TextStyles::pixelSize(TextStyle::Caption));
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

QMessageBox* openRemovalDialog(QWidget* parent, const QString& title, const QString& body,
                               std::function<void()> onRemove)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(title);
    box->setInformativeText(body);
    QPushButton* remove = box->addButton(L10n::text("Remove"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(L10n::text("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter and Escape leave the account in
    // place.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // finished is emitted however the box closes, so only a click on Remove runs onRemove. Using
    // box as the context drops the connection once the box deletes itself.
    QObject::connect(box, &QMessageBox::finished, box, [box, remove, onRemove = std::move(onRemove)] {
        if (box->clickedButton() == remove && onRemove)
            onRemove();
    });
    box->open();
    return box;
}

namespace {
QCoro::Task<void> runToEnd(QCoro::Task<void> flow)
{
    try {
        co_await std::move(flow);
    } catch (const std::exception& e) {
        FileLog::error(
            QStringLiteral("Settings"),
            QStringLiteral("An account action ended with an error: %1").arg(QString::fromUtf8(e.what())));
    }
}
} // namespace

// A QCoro task starts at once, so this call runs the flow up to its first suspension before
// returning.
void detach(QCoro::Task<void> flow)
{
    // Not awaited: the task lives in its own frame until the flow returns.
    runToEnd(std::move(flow));
}

} // namespace vondrel::ToolPageParts
