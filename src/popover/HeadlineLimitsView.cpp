/*
 * Shows a list of LimitItem values as a column of widgets, one per item. setItems keeps the
 * leading widgets whose kinds still match the new list, deletes the rest, and builds replacements
 * through make. It then fills every widget through update. make only creates a blank widget of the
 * right kind, and update writes the item's values into it, casting on the assumption that the
 * widget was made for that same kind.
 */
#include "popover/HeadlineLimitsView.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/PopoverActions.h"
#include "popover/StaleHintView.h"
#include "popover/StatusLineView.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/HoverTip.h"
#include "ui/PopoverButton.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// "Extra usage" with its on/off state.
class ExtraUsageRow : public QWidget {
public:
    // Built with the off symbol and an empty state text; the state only reads correctly once set
    // has been called.
    explicit ExtraUsageRow(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QFont caption = TextStyles::font(TextStyle::Caption);
        symbol = new SymbolView(QStringLiteral("bolt.slash"), SystemColors::gray(), Symbols::sideFor(caption),
                                this);
        auto* title = new TextLabel(L10n::text("Extra usage"), this);
        title->setFont(caption);
        title->setColor(Colors::textSecondary());
        state = new TextLabel(QString(), this);
        state->setFont(caption);
        state->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(symbol, 0, Qt::AlignVCenter);
        row->addWidget(title, 1, Qt::AlignVCenter);
        row->addWidget(state, 0, Qt::AlignVCenter);
    }

    void set(bool on)
    {
        const AdaptiveColor& color = on ? SystemColors::orange() : SystemColors::gray();
        symbol->setSymbol(on ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"));
        symbol->setColor(color);
        state->setText(on ? L10n::text("On") : L10n::text("Off"));
        state->setColor(color);
    }

    SymbolView* symbol;
    TextLabel* state;
};

// A short explanation with an information symbol; wraps onto as many lines as it needs.
class Notice : public QWidget {
public:
    explicit Notice(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const QFont caption = TextStyles::font(TextStyle::Caption);
        row->addWidget(new SymbolView(QStringLiteral("info.circle"), Colors::textSecondary(),
                                      Symbols::sideFor(caption), this),
                       0, Qt::AlignTop);
        label = new TextLabel(QString(), this);
        label->setFont(caption);
        label->setColor(Colors::textSecondary());
        label->setMaxLines(0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(label, 1, Qt::AlignTop);
    }
    TextLabel* label;
};

// The top margin of 2 separates each group header from the rows above it.
TextLabel* groupHeaderLabel(QWidget* parent)
{
    auto* label = new TextLabel(QString(), parent);
    label->setFont(TextStyles::font(TextStyle::Caption2, QFont::DemiBold));
    label->setColor(Colors::textSecondary());
    label->setContentsMargins(0, 2, 0, 0);
    return label;
}

} // namespace

HeadlineLimitsView::HeadlineLimitsView(const PopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
}

QWidget* HeadlineLimitsView::make(const LimitItem& item)
{
    switch (item.kind) {
    case LimitItem::Kind::limitRow:
        return new LimitBar(item.bar, this);
    case LimitItem::Kind::extraUsage:
        return new ExtraUsageRow(this);
    case LimitItem::Kind::staleHint:
        return new StaleHintView(m_environment.clock, this);
    case LimitItem::Kind::statusLine:
        return new StatusLineView(m_environment.actions, this);
    case LimitItem::Kind::settingsLink: {
        // The section is kept as a property so update can change it without reconnecting; the
        // click reads it at the moment the button is pressed.
        auto* link = new PopoverButton(PopoverButton::Kind::plain, QString(), this);
        link->setFont(TextStyles::font(TextStyle::Caption));
        link->setTint(Colors::brand());
        connect(link, &QAbstractButton::clicked, this,
                [this, link] { m_environment.actions.openSettings(link->property("section").toString()); });
        return link;
    }
    case LimitItem::Kind::notice:
        return new Notice(this);
    case LimitItem::Kind::groupHeader:
        return groupHeaderLabel(this);
    }
    // Only reached with a kind outside the enum; an empty widget keeps widget and item indexes
    // aligned.
    return new QWidget(this);
}

void HeadlineLimitsView::update(QWidget* widget, const LimitItem& item, const Account& account, bool busy)
{
    switch (item.kind) {
    case LimitItem::Kind::limitRow: {
        auto* bar = static_cast<LimitBar*>(widget);
        bar->setValues(item.bar);
        // Only direct children are searched, so tips belonging to nested widgets are not picked
        // up.
        auto* tip = bar->findChild<HoverTip*>(QString(), Qt::FindDirectChildrenOnly);
        // Only a model limit explains itself; an empty tip would open an empty window.
        if (item.tip && !tip)
            tip = new HoverTip(bar, *item.tip);
        else if (!item.tip && tip)
            delete tip;
        // tip is non-null here whenever item.tip is set, having been created above if it was
        // needed.
        if (item.tip)
            tip->setTip(*item.tip);
        break;
    }
    case LimitItem::Kind::extraUsage:
        static_cast<ExtraUsageRow*>(widget)->set(item.on);
        break;
    case LimitItem::Kind::staleHint:
        static_cast<StaleHintView*>(widget)->setSampledAt(item.sampledAt);
        break;
    case LimitItem::Kind::statusLine:
        // The account and the busy flag come from setItems, because the item holds only the error
        // and the expiry text.
        static_cast<StatusLineView*>(widget)->setContent(item.error, account, item.text, busy);
        break;
    case LimitItem::Kind::settingsLink: {
        auto* link = static_cast<PopoverButton*>(widget);
        link->setText(item.text);
        link->setProperty("section", item.section);
        break;
    }
    case LimitItem::Kind::notice:
        static_cast<Notice*>(widget)->label->setText(item.text);
        break;
    case LimitItem::Kind::groupHeader:
        static_cast<TextLabel*>(widget)->setText(item.text);
        break;
    }
}

void HeadlineLimitsView::setItems(const QList<LimitItem>& items, const Account& account, bool busy)
{
    // Keep the leading lines whose kinds still match; replace the rest.
    int keep = 0;
    // Old kinds [limitRow, limitRow, staleHint] and new kinds [limitRow, statusLine] keep 1 widget
    // and rebuild the second.
    while (keep < m_items.size() && keep < items.size() && m_items[keep].kind == items[keep].kind)
        ++keep;
    while (m_widgets.size() > keep) {
        QWidget* w = m_widgets.takeLast();
        m_layout->removeWidget(w);
        // Each widget is hidden and taken out of the layout at once, but deleteLater frees it only
        // after control returns to the event loop, for example when the clicked link itself is
        // being removed.
        w->hide();
        w->deleteLater();
    }
    for (int i = keep; i < items.size(); ++i) {
        QWidget* w = make(items[i]);
        m_layout->addWidget(w);
        m_widgets << w;
    }
    // Stored so the next call can compare kinds against this list.
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        update(m_widgets[i], items[i], account, busy);
        // Every widget except a stale hint is shown here; stale hints keep whatever visibility
        // they already have.
        if (items[i].kind != LimitItem::Kind::staleHint)
            m_widgets[i]->show();
    }
}

} // namespace vondrel
