#pragma once

#include "core/Account.h"
#include "core/Profile.h"

#include <QHash>
#include <QList>
#include <QPalette>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vondrel {

class AppState;
class ProfileSwatchButton;
class ProfileSymbolButton;
class SettingsForm;
class Spinner;

// The editor of one profile: name, symbol, colour, activation and the members of each tool.
// It writes nothing itself: every change goes to the state object at once. The only state of
// its own is the name field, which keeps what the user typed while the same profile stays
// selected, whatever the stored profile does meanwhile.
class ProfileDetail : public QWidget {
    Q_OBJECT
public:
    ProfileDetail(AppState& state, Profile profile, bool showFullEmail, QWidget* parent = nullptr);

    // The twelve symbols in grid order and the eight colours in swatch order.
    static const QStringList& symbols();
    static const QStringList& paletteColors();
    // A profile's colour: the parsed text, else (absent or unparsable) the accent colour.
    static QColor profileColor(const std::optional<QString>& colorHex, const QPalette& palette);
    // The profile's members of one tool in member order, then the tool's other accounts in
    // stored order; ids naming no account of `all` are skipped.
    static QList<Account> orderedAccounts(const QList<Account>& all, const QList<QUuid>& accountIds);
    // The two lines of a member toggle: display name, then address and plan.
    static QString memberLabel(const Account& account, bool showFullEmail);

    const Profile& profile() const { return m_profile; }
    // The profile as the list holds it now; the editor keeps its name field.
    void setProfile(const Profile& profile);
    void setShowFullEmail(bool showFullEmail);
    // Trims the field's text and stores it as the name unless it is blank (the field falls
    // back to the stored name) or equal to the stored name.
    void commitName();
    void retranslate();

    // For tests: the controls as the user sees them.
    QLineEdit* nameField() const { return m_name; }
    const QList<ProfileSymbolButton*>& symbolButtons() const { return m_symbolButtons; }
    const QList<ProfileSwatchButton*>& swatchButtons() const { return m_swatches; }
    QLabel* statusText() const { return m_statusText; }
    QLabel* statusIcon() const { return m_statusIcon; }
    QPushButton* activationButton() const { return m_activate; }
    Spinner* spinner() const { return m_spinner; }
    QList<QCheckBox*> memberToggles(AIProviderType provider) const;
    QLabel* noAccountsLabel(AIProviderType provider) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct MemberSection {
        QGroupBox* group = nullptr;
        QVBoxLayout* layout = nullptr;
        QLabel* empty = nullptr;
        QList<QCheckBox*> order;
        QHash<QUuid, QCheckBox*> toggles;
    };

    bool isActive() const;
    // The stored version of the profile, or the editor's copy when the list lost it.
    Profile storedProfile() const;
    void writeSymbol(const QString& symbol);
    void writeColor(const std::optional<QString>& colorHex);
    void activate();
    void syncChoices();
    void syncActivation();
    void syncMembers();
    void syncMembers(AIProviderType provider, MemberSection& section);

    AppState& m_state;
    Profile m_profile;
    bool m_showFullEmail;

    SettingsForm* m_form;
    QGroupBox* m_mainGroup;
    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_symbolLabel;
    QList<ProfileSymbolButton*> m_symbolButtons;
    QLabel* m_colorLabel;
    QList<ProfileSwatchButton*> m_swatches;
    QLabel* m_statusIcon;
    QLabel* m_statusText;
    Spinner* m_spinner;
    QPushButton* m_activate;
    QLabel* m_activationFooter;
    std::array<MemberSection, 3> m_sections;
};

} // namespace vondrel
