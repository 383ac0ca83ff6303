#pragma once

#include "core/Profile.h"
#include "settings/ProfileDetail.h"
#include "settings/SettingsContext.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vondrel {

// The Profiles section: an empty state while there is no profile, otherwise a sidebar of
// the profiles beside the editor of the selected one. It keeps only its selection and the
// profile waiting for a delete confirmation; every change goes to the state object at once.
class ProfilesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 170;

    explicit ProfilesPage(SettingsContext context, QWidget* parent = nullptr);

    // The name of the profile numbered `number`, in the interface language, the number
    // written for the system's locale; blanks and tabs around it removed.
    static QString newProfileName(qint64 number);

    // Appends a new profile named after the count, saves, and selects it.
    void addProfile();
    // The empty state's two ready-made profiles, "Personal" selected.
    void createPersonalAndWork();
    // Keeps a valid selection, else selects the active profile, else the first one.
    void ensureSelection();
    void retranslate();

    std::optional<QUuid> selectedId() const { return m_selectedId; }
    std::optional<Profile> selectedProfile() const;
    std::optional<Profile> pendingDelete() const { return m_pendingDelete; }

    // For tests: the parts as the user sees them.
    QStackedWidget* faces() const { return m_faces; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* masterDetail() const { return m_masterDetail; }
    QListWidget* profileList() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* deleteButton() const { return m_delete; }
    QPushButton* createDefaultsButton() const { return m_createDefaults; }
    QPushButton* emptyNewButton() const { return m_emptyNew; }
    QLabel* selectPrompt() const { return m_prompt; }
    ProfileDetail* detail() const { return m_detail; }
    QMessageBox* deleteConfirmation() const { return m_confirm; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildEmptyState();
    QWidget* buildMasterDetail();
    void profilesChanged();
    void syncRows();
    void syncSelection();
    void listSelectionChanged();
    void updateDetail();
    void updateButtons();
    void requestDelete();
    bool showFullEmail() const;

    SettingsContext m_context;
    std::optional<QUuid> m_selectedId;
    std::optional<Profile> m_pendingDelete;

    QStackedWidget* m_faces;
    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_createDefaults = nullptr;
    QPushButton* m_emptyNew = nullptr;
    QWidget* m_masterDetail = nullptr;
    QListWidget* m_list = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_delete = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QLabel* m_prompt = nullptr;
    QPointer<ProfileDetail> m_detail;
    QPointer<QMessageBox> m_confirm;
};

} // namespace vondrel
