#pragma once

#include "core/Account.h"
#include "settings/SettingsContext.h"
#include "state/ToolSetup.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace vondrel {

class SettingsForm;

// The Claude Desktop section: whether a Claude switch moves the desktop app, and each Claude
// account's desktop login folder (automatic, a folder, a new folder, or not managed).
class ClaudeDesktopPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString autoTag = QStringLiteral("__auto__");
    static inline const QString newTag = QStringLiteral("__new__");

    struct Row {
        Account account;
        QLabel* label = nullptr;
        QComboBox* picker = nullptr;
    };

    explicit ClaudeDesktopPage(SettingsContext context, QWidget* parent = nullptr);

    // The folder entries for one account: the scanned names, then its stored folder when
    // present, not empty and not among them.
    static QStringList folderNames(const QList<ClaudeDesktopService::Folder>& folders,
                                   const Account& account);
    // The picker's tag for the stored value: "__auto__" when none is stored.
    static QString tagFor(const Account& account);

    void retranslate();
    // What the page says of the desktop app: the install found, whether a running app was
    // recognised, and why not.
    static QString statusText(const ClaudeDesktopService::Doubt& doubt);

    // For tests.
    QCheckBox* followToggle() const { return m_follow; }
    QGroupBox* foldersGroup() const { return m_foldersGroup; }
    QLabel* doubtNote() const { return m_doubtNote; }
    const QList<Row>& rows() const { return m_rows; }

Q_SIGNALS:
    // The folder scan started on this showing has been applied.
    void foldersScanned();
    // The running app's check started on this showing has been applied.
    void doubtChecked();
    // A user's pick, as it is handed to the state object.
    void folderChosen(const vondrel::Account& account, const QString& tag);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<void> scan();
    QCoro::Task<void> checkDoubt();
    void updateDoubt();
    void rebuildRows();
    void choose(const Account& account, const QString& tag);
    void updateFollow();

    SettingsContext m_context;
    QList<ClaudeDesktopService::Folder> m_folders;
    quint64 m_showing = 0;

    SettingsForm* m_form;
    QGroupBox* m_followGroup;
    QCheckBox* m_follow;
    QLabel* m_followFooter;
    QLabel* m_doubtNote;
    std::optional<ClaudeDesktopService::Doubt> m_doubt;
    QGroupBox* m_foldersGroup;
    QVBoxLayout* m_rowsLayout;
    QList<Row> m_rows;
    QList<QWidget*> m_rowWidgets;
    QLabel* m_firstLaunchNote;
    QLabel* m_dockNote;
};

} // namespace vondrel
