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
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(24);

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
        add->setObjectName(QStringLiteral("add-") + variant.name);
        connect(add, &QPushButton::clicked, this, [this, name = variant.name] { emit addRequested(name); });
        text->addWidget(name);
        text->addWidget(description);
        text->addWidget(add, 0, Qt::AlignLeft);
        text->addStretch(1);
        row->addLayout(text, 1);
        rows->addLayout(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    resize(680, 720);
}

} // namespace vondrel
