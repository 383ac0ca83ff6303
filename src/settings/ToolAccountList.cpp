/*
 * Lists the accounts of one tool as rows built from scratch on every setAccounts() call: the old
 * row widgets are deleted and m_rows is refilled in step with m_rowWidgets. Each row holds the
 * name with a "Live" tag, a detail line from detailText() and a remove button. The button only
 * emits removeRequested with its account and removes nothing itself. The empty label stays in the
 * layout and shows only while the list is empty, and retranslate() puts translated texts on the
 * rows built last.
 */
#include "settings/ToolAccountList.h"

#include "core/EmailMasking.h"
#include "core/L10n.h"
#include "settings/CapsuleTag.h"
#include "settings/ToolPageParts.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vondrel {

ToolAccountList::ToolAccountList(bool showsPlan, QWidget* parent)
    : QWidget(parent), m_showsPlan(showsPlan), m_layout(new QVBoxLayout(this)),
      m_empty(ToolPageParts::secondaryLabel(this, false))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_layout->addWidget(m_empty);
}

QString ToolAccountList::nameText(const Account& account, bool showFullEmail)
{
    // With showFullEmail false the display name is asked for in masked form.
    return account.effectiveDisplayName(!showFullEmail);
}

QString ToolAccountList::detailText(const Account& account, bool showFullEmail, bool showsPlan)
{
    // The address is masked the same way nameText() masks it, so the comparison below can match.
    const QString address = showFullEmail ? account.email : maskedAsEmailAddress(account.email);
    const std::optional<QString> plan = showsPlan ? account.displaySubscriptionType() : std::nullopt;
    // Without a name of its own the first line already is the address.
    if (address == nameText(account, showFullEmail))
        return plan.value_or(QString());
    // Example: with an address different from the name and a plan P, the result is the address, a
    // space and the translated "· %1" filled with P; without a plan it is the address alone.
    return plan ? address + QLatin1Char(' ') + L10n::text("· %1").arg(*plan) : address;
}

void ToolAccountList::setEmptyText(const QString& text)
{
    m_empty->setText(text);
}

void ToolAccountList::setAccounts(const QList<Account>& accounts, const std::optional<QUuid>& liveId,
                                  bool showFullEmail)
{
    // Deleting a row widget deletes its labels and button too, so every Row in m_rows would
    // dangle; clearing both lists keeps them in step.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    m_rows.clear();
    m_empty->setVisible(accounts.isEmpty());

    // Resolved once per rebuild against the current palette and shared by every trash icon.
    const QColor iconColor = SystemColors::red().resolve(palette());
    for (const Account& account : accounts) {
        auto* rowWidget = new QWidget(this);
        auto* line = new QHBoxLayout(rowWidget);
        line->setContentsMargins(0, 0, 0, 0);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* first = new QHBoxLayout;
        first->setSpacing(6);

        Row row;
        row.name = new QLabel(nameText(account, showFullEmail), rowWidget);
        row.name->setTextFormat(Qt::PlainText);
        row.live = new CapsuleTag(SystemColors::green(), 5, 1, rowWidget);
        // Without a live id no row shows the tag.
        row.live->setVisible(liveId && *liveId == account.id);
        first->addWidget(row.name, 0, Qt::AlignVCenter);
        first->addWidget(row.live, 0, Qt::AlignVCenter);
        first->addStretch(1);
        column->addLayout(first);
        row.detail = ToolPageParts::secondaryLabel(rowWidget, true);
        row.detail->setWordWrap(false);
        row.detail->setText(detailText(account, showFullEmail, m_showsPlan));
        // An empty detail (no name of its own and no plan) is hidden, so the row leaves no blank
        // second line.
        row.detail->setVisible(!row.detail->text().isEmpty());
        column->addWidget(row.detail);
        line->addLayout(column, 1);

        row.remove = new QToolButton(rowWidget);
        row.remove->setAutoRaise(true);
        row.remove->setIcon(Symbols::icon(QStringLiteral("trash"), iconColor, 16));
        line->addWidget(row.remove, 0, Qt::AlignVCenter);
        // The lambda holds its own copy of the account, which is what the signal reports.
        connect(row.remove, &QToolButton::clicked, this,
                [this, account] { Q_EMIT removeRequested(account); });

        m_layout->addWidget(rowWidget);
        m_rowWidgets << rowWidget;
        m_rows << row;
    }
    // New rows have no tag text or tooltip until this runs.
    retranslate();
}

void ToolAccountList::retranslate()
{
    for (const Row& row : m_rows) {
        row.live->setText(L10n::text("Live"));
        row.remove->setToolTip(L10n::text("Remove account"));
    }
}

} // namespace vondrel
