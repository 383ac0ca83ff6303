/*
 * Builds the card from an outer padded vertical layout holding the header row, the content layout
 * and a trailing stretch. The header row nests the symbol and title in a layout with stretch 1,
 * then a fixed minimum gap, and setAccessory appends the accessory after that gap. paintEvent
 * draws the border and fill from colours resolved against the current palette at each paint, so a
 * palette change shows on the next repaint.
 */
#include "ui/GroupCard.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "shared/Symbols.h"
#include "shared/TextStyles.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vondrel {

namespace {
constexpr int kPadding = 14;
constexpr int kSpacing = 10;
constexpr int kHeaderSpacing = 6;
constexpr int kHeaderMinHeight = 18;
constexpr int kMinSpacer = 8;
constexpr double kRadius = 14;
} // namespace

GroupCard::GroupCard(const QString& titleKey, const QString& systemImage, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(kSpacing);

    m_header = new QWidget(this);
    m_header->setMinimumHeight(kHeaderMinHeight);
    m_headerLayout = new QHBoxLayout(m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(kHeaderSpacing);

    QFont font = TextStyles::font(TextStyle::Caption, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    m_symbol = new SymbolView(systemImage, Colors::textSecondary(), Symbols::sideFor(font), m_header);
    // The key is translated first and then upper-cased with the interface locale; headerText
    // returns this upper-cased form, not the key.
    m_title = new TextLabel(L10n::locale().toUpper(L10n::text(titleKey)), m_header);
    m_title->setFont(font);
    m_title->setColor(Colors::textSecondary());
    // An Ignored horizontal policy with zero minimum width lets a long title be squeezed instead
    // of widening the card, while the accessory keeps its own size.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setMinimumWidth(0);

    auto* label = new QHBoxLayout;
    label->setSpacing(4);
    label->addWidget(m_symbol, 0, Qt::AlignVCenter);
    label->addWidget(m_title, 1, Qt::AlignVCenter);
    m_headerLayout->addLayout(label, 1);
    // Keeps at least 8 px between the title and the accessory even when the title is squeezed.
    m_headerLayout->addSpacing(kMinSpacer);
    outer->addWidget(m_header);

    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    outer->addLayout(m_content);
    // Height beyond what the card needs stays below its content.
    outer->addStretch(1);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString GroupCard::headerText() const
{
    return m_title->text();
}

void GroupCard::setAccessory(QWidget* accessory)
{
    // Passing the current accessory again returns early, so it is not removed and deleted.
    if (m_accessory == accessory)
        return;
    if (m_accessory) {
        m_headerLayout->removeWidget(m_accessory);
        // The old accessory leaves the layout now and is deleted once control returns to the event
        // loop.
        m_accessory->deleteLater();
    }
    m_accessory = accessory;
    if (accessory) {
        // Reparenting to the header makes the card own the widget; Qt hides a widget when its
        // parent changes, hence the explicit show().
        accessory->setParent(m_header);
        m_headerLayout->addWidget(accessory, 0, Qt::AlignVCenter);
        accessory->show();
    }
}

void GroupCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-px border sits inside the panel's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Colors::cardBorder().resolve(palette()), 1));
    p.setBrush(Colors::cardFillStrong().resolve(palette()));
    p.drawRoundedRect(box, kRadius, kRadius);
}

} // namespace vondrel
