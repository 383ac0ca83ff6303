#pragma once

#include "settings/SettingsContext.h"
#include "state/ToolSetup.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vondrel {

class CapsuleTag;
class ElidedLabel;
class SettingsForm;
class SymbolView;

// The Claude CLI section: which `claude` executable the app runs (automatic, a detected
// one or a custom path), the version it reports and the latest published one.
class ClaudeCliPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString customTag = QStringLiteral("__custom__");

    ClaudeCliPage(SettingsContext context, QWidget* parent = nullptr);
    ~ClaudeCliPage() override;

    // The message of the first failed check of a typed path (untranslated), none when it passes.
    static std::optional<QString> customPathError(const QString& trimmed);
    // Shown only when both versions are known and differ as texts.
    static bool showsUpdateBadge(const std::optional<QString>& installed,
                                 const std::optional<QString>& latest);
    // A version row's value: the version, else "Checking…" while loading, else "—".
    static QString versionText(const std::optional<QString>& version, bool loading);

    QCoro::Task<void> refreshAll();
    void retranslate();

    // For tests: the controls and state as the user sees them.
    QComboBox* picker() const { return m_picker; }
    QLineEdit* customField() const { return m_customField; }
    QWidget* customRows() const { return m_customRows; }
    QLabel* customError() const { return m_customError; }
    QLabel* customHint() const { return m_customHint; }
    ElidedLabel* currentPath() const { return m_currentPath; }
    QLabel* installedValue() const { return m_installedValue; }
    QLabel* latestValue() const { return m_latestValue; }
    CapsuleTag* updateBadge() const { return m_badge; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    QString selection() const { return m_selection; }
    bool isLoading() const { return m_isLoading; }
    const QList<DetectedClaudePath>& detected() const { return m_detected; }

Q_SIGNALS:
    // A value was stored and handed to the service (before its versions and refresh ran).
    void pathApplied(const QString& value);
    // A version load finished and was not dropped.
    void versionsShown();
    // A full refresh ended.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildPicker();
    void selectTag(const QString& tag); // moves the picker, as the user would
    QString preference() const;
    bool isDetected(const QString& path) const;
    void syncSelectionToPreference();
    QCoro::Task<void> reloadVersions();
    void handleSelectionChange(const QString& tag);
    void commitCustomPath();
    void applyPreference(const QString& value);
    QCoro::Task<void> applyAfterStore(QString value);
    void setLoading(bool loading);
    void updateCustomRows();
    void updateVersions();
    void updateCurrentPath();

    SettingsContext m_context;
    ToolSetup& m_tools;

    QList<DetectedClaudePath> m_detected;
    QString m_selection;
    std::optional<QString> m_customMessage;
    std::optional<QString> m_installed;
    std::optional<QString> m_latest;
    bool m_isLoading = false;
    std::optional<QString> m_suppressNextSelection;
    quint64 m_versionLoad = 0; // a newer load drops the results of older ones
    quint64 m_showing = 0;     // bumped on hide: on-show work started before is dropped

    SettingsForm* m_form;
    QGroupBox* m_pathGroup;
    QLabel* m_pickerLabel;
    QComboBox* m_picker;
    QWidget* m_customRows;
    QLineEdit* m_customField;
    QWidget* m_customErrorRow;
    QLabel* m_customError;
    QLabel* m_customHint;
    SymbolView* m_currentSymbol;
    ElidedLabel* m_currentPath;
    QGroupBox* m_versionGroup;
    QLabel* m_installedTitle;
    QLabel* m_installedValue;
    QLabel* m_latestTitle;
    QLabel* m_latestValue;
    CapsuleTag* m_badge;
    QPushButton* m_refreshButton;
};

} // namespace vondrel
