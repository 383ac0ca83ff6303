#pragma once

#include "core/Account.h"

#include <QList>
#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vondrel {

class CapsuleTag;

// The account rows of a tool section: the name (with "Live" on the live account), the
// address (with the plan when asked), and a remove button that only reports the account.
class ToolAccountList : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QLabel* name = nullptr;
        CapsuleTag* live = nullptr; // hidden unless the row is the live account
        QLabel* detail = nullptr;
        QToolButton* remove = nullptr;
    };

    explicit ToolAccountList(bool showsPlan, QWidget* parent = nullptr);

    // The first line and the second line of an account as shown. The second leaves out the
    // address when the first shows it, and is empty when nothing is left.
    static QString nameText(const Account& account, bool showFullEmail);
    static QString detailText(const Account& account, bool showFullEmail, bool showsPlan);

    void setAccounts(const QList<Account>& accounts, const std::optional<QUuid>& liveId, bool showFullEmail);
    void setEmptyText(const QString& text);
    void retranslate();

    const QList<Row>& rows() const { return m_rows; }
    QLabel* emptyLabel() const { return m_empty; }

Q_SIGNALS:
    void removeRequested(const vondrel::Account& account);

private:
    bool m_showsPlan;
    QVBoxLayout* m_layout;
    QLabel* m_empty;
    QList<Row> m_rows;
    QList<QWidget*> m_rowWidgets;
};

} // namespace vondrel
