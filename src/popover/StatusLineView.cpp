/*
 * Shows one headline account's usage status as a symbol, a two-line label and a Re-login button.
 * setContent takes the look from GroupStatusRows::statusLine and colours the symbol to match. It
 * also creates or removes a hover tip on the label and stores the account, which a later click
 * passes to PopoverActions::reauthenticateAccount.
 */
#include "popover/StatusLineView.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/PopoverActions.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/HoverTip.h"
#include "ui/PopoverButton.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>

namespace vondrel {

StatusLineView::StatusLineView(PopoverActions& actions, QWidget* parent) : QWidget(parent), m_actions(actions)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QFont caption = TextStyles::font(TextStyle::Caption);
    m_symbol = new SymbolView(QStringLiteral("hourglass"), SystemColors::secondary(),
                              Symbols::sideFor(caption), this);
    m_label = new TextLabel(QString(), this);
    m_label->setFont(caption);
    m_label->setColor(Colors::textSecondary());
    m_label->setMaxLines(2);
    m_label->setKeepsCause(true);
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_relogin = new PopoverButton(PopoverButton::Kind::bordered, L10n::text("Re-login"), this);
    // The lambda reads m_account when clicked, so it acts on the account from the latest
    // setContent, not the one at connect time.
    connect(m_relogin, &QAbstractButton::clicked, this,
            [this] { m_actions.reauthenticateAccount(m_account); });
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(m_relogin, 0, Qt::AlignVCenter);
}

HoverTip* StatusLineView::tip() const
{
    return m_tip.data();
}

void StatusLineView::setContent(const std::optional<PopoverSnapshot::UsageErrorState>& error,
                                const Account& account, const QString& expiredText, bool busy)
{
    m_account = account;
    m_look = GroupStatusRows::statusLine(error, account.provider, expiredText);
    m_symbol->setSymbol(m_look.symbol);
    // A waiting row uses the secondary colour whatever its tone; otherwise a yellow tone gives
    // yellow and any other tone gives red.
    if (m_look.waiting)
        m_symbol->setColor(SystemColors::secondary());
    else
        m_symbol->setColor(m_look.tone == CardTone::yellow ? SystemColors::yellow() : SystemColors::red());
    m_label->setText(m_look.text);
    // The waiting row reads whole; only an error may be cut and needs its tip.
    if (m_look.waiting) {
        // m_tip is a QPointer, so deleting through it leaves it null: tip() then returns null and
        // the next error makes a fresh tip. Deleting when no tip exists does nothing.
        delete m_tip;
    } else {
        if (!m_tip)
            m_tip = new HoverTip(m_label, QString());
        m_tip->setTip(m_look.text);
    }
    m_relogin->setVisible(m_look.showsRelogin);
    // busy only disables the button; whether it shows still follows the look.
    m_relogin->setEnabled(!busy);
}

} // namespace vondrel
