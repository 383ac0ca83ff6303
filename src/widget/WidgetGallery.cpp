/*
 * Builds a window that lists each WidgetVariant with a preview, its name, its description and an
 * "Add to Desktop" button. A red problem line above the scroll area stays hidden until showProblem
 * is called. A button hides that line and emits addRequested with the variant name, and the
 * receiver decides what happens.
 */
#include "widget/WidgetGallery.h"

#include "widget/WidgetPreview.h"
#include "widget/WidgetText.h"
#include "widget/WidgetVariant.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vondrel {

WidgetGallery::WidgetGallery(const KestrovaneProvider& provider, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(WidgetText::text("Vondrel Widgets"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The label is plain text, so the folder names and reasons passed to showProblem are never
    // read as markup.
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setContentsMargins(20, 12, 20, 0);
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    m_problem->setPalette(warning);
    m_problem->hide();
    outer->addWidget(m_problem);
    auto* scroll = new QScrollArea(this);
    // The list follows the viewport's size and scrolls once its rows need more room.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(24);

    // One snapshot is taken here and shared by every preview, so the provider is used only during
    // construction.
    const KestrovaneEntry sample = provider.snapshot(WidgetContext{true});
    for (const WidgetVariant& variant : WidgetVariant::all()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(20);
        row->addWidget(new WidgetPreview(variant, sample, list), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        auto* name = new QLabel(variant.displayName(), list);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* description = new QLabel(variant.description(), list);
        description->setWordWrap(true);
        auto* add = new QPushButton(WidgetText::text("Add to Desktop"), list);
        // Each button's object name is "add-" plus the variant name, so it can be found by name.
        add->setObjectName(QStringLiteral("add-") + variant.name);
        // The line is hidden before emitting, so an old problem goes away while one the handler
        // reports during the emit stays shown.
        connect(add, &QPushButton::clicked, this, [this, name = variant.name] {
            m_problem->hide();
            emit addRequested(name);
        });
        text->addWidget(name);
        text->addWidget(description);
        text->addWidget(add, 0, Qt::AlignLeft);
        // The stretch keeps the name, description and button at the top of the row.
        text->addStretch(1);
        row->addLayout(text, 1);
        rows->addLayout(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    resize(680, 720);
}

void WidgetGallery::showProblem(const QString& text)
{
    m_problem->setText(text);
    m_problem->show();
}

QString WidgetGallery::problem() const
{
    // While hidden, this returns empty even though the label keeps its old text.
    return m_problem->isHidden() ? QString() : m_problem->text();
}

} // namespace vondrel
