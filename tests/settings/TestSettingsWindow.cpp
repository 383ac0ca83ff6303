/*
 * Tests SettingsWindow: which section it opens from the stored settingsSection preference, how a
 * pick is written back, its fixed size, pages built by factories, read-only use of the login item,
 * retranslation, the About version text, wheel handling over sliders and pickers, and grabs of
 * every page in several languages. Each test builds a fresh SettingsFixture and a window over its
 * context, clock and login item, sometimes with page factories. openOrRaise reads the preferences
 * again each time, so tests that write preferences before reopening see them applied. showSection
 * switches sections and waits for a tool page's check to finish before anything is inspected.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/AboutPage.h"
#include "settings/ClaudeCliPage.h"
#include "settings/ClaudeDesktopPage.h"
#include "settings/GeneralPage.h"
#include "settings/ProfilesPage.h"
#include "settings/SettingsWindow.h"
#include "settings/ToolLoginPage.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMetaProperty>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

using namespace vondrel;
using namespace vondrel::test;

class TestSettingsWindow : public QObject {
    Q_OBJECT

    // Shows `section`. The tool pages check their tool when shown: this waits for that, so a
    // shot shows the outcome and no check is left running when the test ends.
    static bool showSection(SettingsWindow& window, const QString& section)
    {
        QWidget* page = window.page(section);
        // Each spy is created before the row changes, so a signal emitted while the page is being
        // shown is still caught.
        std::unique_ptr<QSignalSpy> done;
        if (auto* cli = qobject_cast<ClaudeCliPage*>(page))
            done = std::make_unique<QSignalSpy>(cli, &ClaudeCliPage::refreshed);
        else if (auto* tool = qobject_cast<ToolLoginPage*>(page))
            done = std::make_unique<QSignalSpy>(tool, &ToolLoginPage::checked);
        else if (auto* desktop = qobject_cast<ClaudeDesktopPage*>(page))
            done = std::make_unique<QSignalSpy>(desktop, &ClaudeDesktopPage::foldersScanned);
        window.sectionList()->setCurrentRow(SettingsWindow::sectionIds().indexOf(section));
        QCoreApplication::processEvents();
        // If the signal already arrived during processEvents, waiting is skipped, since wait would
        // otherwise block until a second emission. A page that does not report within 15 seconds
        // returns false, so the caller's message names the section.
        if (done && done->isEmpty() && !done->wait(15000))
            return false;
        // Lets the page lay out what it received before a grab or a check.
        QCoreApplication::processEvents();
        return true;
    }

private Q_SLOTS:
    void sectionFromPreference_data()
    {
        // Only an exact section id is accepted. "Codex", "menubar" (the id is "menuBar"), an empty
        // string and a number all fall back to general.
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("section");
        QTest::newRow("absent") << QJsonValue() << "general";
        QTest::newRow("codex") << QJsonValue("codex") << "codex";
        QTest::newRow("about") << QJsonValue("about") << "about";
        QTest::newRow("other letter case") << QJsonValue("Codex") << "general";
        QTest::newRow("menubar") << QJsonValue("menubar") << "general";
        QTest::newRow("empty") << QJsonValue("") << "general";
        QTest::newRow("not text") << QJsonValue(3) << "general";
    }

    // The section list's current row must match the chosen section, and the stored value must be
    // left unchanged.
    void sectionFromPreference()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, section);
        SettingsFixture f;
        if (!stored.isUndefined())
            f.defaults().setValue(pref::settingsSection.key, stored);
        SettingsWindow window(f.context(), f.app.clock, f.loginItem);
        window.openOrRaise();
        QCOMPARE(window.currentSection(), section);
        QCOMPARE(window.sectionList()->currentRow(), SettingsWindow::sectionIds().indexOf(section));
        // The stored text is not corrected.
        QCOMPARE(f.defaults().value(pref::settingsSection.key), stored);
    }

    void pickIsStoredAndReopened()
    {
        SettingsFixture f;
        f.defaults().setValue(pref::settingsSection.key, QStringLiteral("menubar"));
        {
            SettingsWindow window(f.context(), f.app.clock, f.loginItem);
            window.openOrRaise();
            window.sectionList()->setCurrentRow(SettingsWindow::sectionIds().indexOf("about"));
            QCOMPARE(f.defaults().string(pref::settingsSection.key), QStringLiteral("about"));
            QCOMPARE(window.currentSection(), QStringLiteral("about"));
            // Another part of the system asks for a section, then for the window.
            window.hide();
            // While hidden, a new preference value takes effect on the next openOrRaise; the last
            // pick before the window is destroyed is what a new window opens on.
            f.defaults().setValue(pref::settingsSection.key, QStringLiteral("profiles"));
            window.openOrRaise();
            QCOMPARE(window.currentSection(), QStringLiteral("profiles"));
            window.sectionList()->setCurrentRow(SettingsWindow::sectionIds().indexOf("about"));
        }
        SettingsWindow reopened(f.context(), f.app.clock, f.loginItem);
        reopened.openOrRaise();
        QCOMPARE(reopened.currentSection(), QStringLiteral("about"));
    }

    void fixedPageAreaOnEverySection()
    {
        SettingsFixture f;
        SettingsWindow window(f.context(), f.app.clock, f.loginItem);
        window.openOrRaise();
        const QSize size = window.size();
        for (const QString& section : SettingsWindow::sectionIds()) {
            window.sectionList()->setCurrentRow(SettingsWindow::sectionIds().indexOf(section));
            QCoreApplication::processEvents();
            QCOMPARE(window.page(section)->size(), QSize(680, 480));
            QCOMPARE(window.size(), size);
        }
        QCOMPARE(window.minimumSize(), window.maximumSize());
    }

    void pagesFromFactoriesAndEmptyOtherwise()
    {
        SettingsFixture f;
        QHash<QString, SettingsWindow::PageFactory> factories;
        factories.insert(QStringLiteral("codex"), [](SettingsContext, QWidget* parent) {
            auto* label = new QLabel(QStringLiteral("codex page"), parent);
            return static_cast<QWidget*>(label);
        });
        SettingsWindow window(f.context(), f.app.clock, f.loginItem, factories);
        QVERIFY(qobject_cast<QLabel*>(window.page(QStringLiteral("codex"))));
        QVERIFY(window.page(QStringLiteral("profiles")));
        QVERIFY(window.page(QStringLiteral("profiles"))->children().isEmpty());
    }

    void openingReadsLoginItemWithoutRegistering()
    {
        SettingsFixture f;
        f.loginItem.current = LoginItem::Status::enabled;
        SettingsWindow window(f.context(), f.app.clock, f.loginItem);
        window.openOrRaise();
        QVERIFY(window.generalPage()->launchAtLoginToggle()->isChecked());
        window.hide();
        f.loginItem.current = LoginItem::Status::requiresApproval;
        window.openOrRaise();
        QVERIFY(!window.generalPage()->launchAtLoginToggle()->isChecked());
        QCOMPARE(f.loginItem.registers + f.loginItem.unregisters, 0);
        QVERIFY(!f.defaults().contains(pref::launchAtLoginIntent.key));
    }

    void languageChangeRetranslatesOpenWindow()
    {
        SettingsFixture f;
        SettingsWindow window(f.context(), f.app.clock, f.loginItem);
        window.openOrRaise();
        QCOMPARE(window.sectionList()->item(0)->text(), QStringLiteral("General"));
        f.defaults().setValue(pref::appLanguage.key, QStringLiteral("de"));
        QCOMPARE(window.sectionList()->item(0)->text(), QStringLiteral("Allgemein"));
        QCOMPARE(window.sectionList()->item(7)->text(), QStringLiteral("Über"));
    }

    void aboutVersion()
    {
        QCOMPARE(AboutPage::versionText(QString()), QStringLiteral("1.0.0"));
        QCOMPARE(AboutPage::versionText(QStringLiteral("2.3.1")), QStringLiteral("2.3.1"));
        SettingsFixture f;
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
        AboutPage page(f.context());
        QCOMPARE(page.versionLabel()->text(), QStringLiteral("Version 2.3.1"));
        QCoreApplication::setApplicationVersion(QString());
        page.retranslate();
        QCOMPARE(page.versionLabel()->text(), QStringLiteral("Version 1.0.0"));
    }

    // Scrolling a page with the wheel over a slider scrolls the page and leaves the setting
    // alone; the slider takes the wheel once it has the focus.
    void wheelMovesOnlyAFocusedSlider_data()
    {
        // The expected preference value after one notch up on the focused slider, per section.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("afterNotchUp");
        QTest::newRow("auto-switch threshold") << "general" << pref::autoSwitchThreshold.key << 91.0;
        QTest::newRow("low-remaining threshold")
            << "menuBar" << pref::lowRemainingWarningThreshold.key << 35.0;
    }

    void wheelMovesOnlyAFocusedSlider()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(double, afterNotchUp);
        SettingsFixture f;
        // Enough accounts for the general page to be longer than the window.
        QList<Account> accounts;
        for (const char* email :
             {"alice@example.com", "bob@example.org", "carol@example.net", "dave@example.net"})
            accounts << AppStateFixture::claudeAccount(QString::fromLatin1(email));
        f.app.seedAccounts(accounts);
        f.defaults().setValue(pref::autoSwitchEnabled.key, true);
        f.defaults().setValue(pref::customizesLimitBarColors.key, true);
        f.defaults().setValue(pref::settingsSection.key, section);
        SettingsWindow window(f.context(), f.app.clock, f.loginItem);
        window.openOrRaise();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* page = window.page(section);
        auto* slider = page->findChild<QSlider*>();
        auto* form = page->findChild<QScrollArea*>();
        QVERIFY(slider && form);
        QVERIFY(slider->isVisible());
        QScrollBar* bar = form->verticalScrollBar();
        // Without room to scroll, the check that the wheel moved the page would prove nothing.
        QVERIFY2(bar->maximum() > bar->value(), "the page must have room to scroll down");
        const int top = bar->value();
        const int before = slider->value();

        // Two notches down over the unfocused slider leave its value, the preference and the focus
        // alone and scroll the page down instead.
        SettingsFixture::turnWheel(*slider, -2);
        QCOMPARE(slider->value(), before);
        QVERIFY(!f.defaults().contains(key));
        QVERIFY(!slider->hasFocus());
        QVERIFY(bar->value() > top);

        slider->setFocus(Qt::OtherFocusReason);
        QVERIFY(slider->hasFocus());
        const int scrolled = bar->value();
        // Once focused, one notch up writes the preference and the page stays where it was. The -1
        // default makes an unwritten key fail the comparison.
        SettingsFixture::turnWheel(*slider, 1);
        QCOMPARE(f.defaults().number(key, -1), afterNotchUp);
        QCOMPARE(bar->value(), scrolled);
    }

    // No control on any page changes its value under the wheel, nor takes the focus from
    // it, before a click or Tab gave it the focus.
    void noUnfocusedControlTakesTheWheel()
    {
        SettingsFixture f;
        f.app.seedAccounts({AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"), true),
                            AppStateFixture::codexAccount(QStringLiteral("carol@example.net"))});
        f.defaults().setValue(pref::autoSwitchEnabled.key, true);
        f.defaults().setValue(pref::customizesLimitBarColors.key, true);
        SettingsWindow window(f.context(), f.app.clock, f.loginItem, SettingsWindow::appPages());
        window.openOrRaise();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QStringList checked;
        for (const QString& section : SettingsWindow::sectionIds()) {
            QVERIFY2(showSection(window, section), qPrintable(section));
            for (QWidget* control : window.page(section)->findChildren<QWidget*>()) {
                const bool wheelSetsIt =
                    (qobject_cast<QAbstractSlider*>(control) && !qobject_cast<QScrollBar*>(control)) ||
                    qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control);
                if (!wheelSetsIt)
                    continue;
                const QString name = section + QLatin1Char('/') + control->metaObject()->className();
                // userProperty is the property Qt marks as the control's user-edited value, such
                // as a slider's value or a combo box's current index; a control without one fails
                // with its section and class name.
                const QMetaProperty value = control->metaObject()->userProperty();
                QVERIFY2(value.isValid(), qPrintable(name));
                const QVariant before = value.read(control);
                control->clearFocus();
                // Notches -1, +1, +1 are each sent in two ways: as a raw event, which must come
                // back unaccepted, and through the fixture's turnWheel. 120 is one notch of angle
                // delta.
                for (const int notches : {-1, 1, 1}) {
                    const QPointF at = QRectF(control->rect()).center();
                    QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(control, &wheel);
                    // Left unaccepted, a wheel from the system goes on to the scrolling page.
                    QVERIFY2(!wheel.isAccepted(), qPrintable(name));
                    SettingsFixture::turnWheel(*control, notches);
                }
                // After all six wheel events the value is unchanged and the control still has no
                // focus.
                QVERIFY2(value.read(control) == before, qPrintable(name));
                QVERIFY2(!control->hasFocus(), qPrintable(name));
                checked << name;
            }
        }
        // Both sliders and the pickers of General and the Claude CLI at least.
        QVERIFY2(checked.count(QStringLiteral("general/QSlider")) == 1 &&
                     checked.count(QStringLiteral("menuBar/QSlider")) == 1 &&
                     checked.count(QStringLiteral("general/QComboBox")) == 2,
                 qPrintable(checked.join(QStringLiteral(", "))));
    }

    void grabsOfEveryPage_data()
    {
        // One grab set per UI language.
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
        QTest::newRow("ja") << "ja";
        QTest::newRow("fr") << "fr";
    }

    void grabsOfEveryPage()
    {
        QFETCH(QString, language);
        SettingsFixture f;
        // Five accounts of three kinds, one Codex account with a subscription and one account with
        // a custom label, so the account pages have rows to draw.
        Account codex = AppStateFixture::codexAccount(QStringLiteral("carol@example.net"));
        codex.subscriptionType = QStringLiteral("plus");
        Account agy = AppStateFixture::antigravityAccount(QStringLiteral("dave@example.net"));
        agy.customLabel = QStringLiteral("Dave (work)");
        f.app.seedAccounts({AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"), true),
                            AppStateFixture::claudeAccount(QStringLiteral("bob@example.org")), codex, agy,
                            AppStateFixture::antigravityAccount(QStringLiteral("erin@example.net"))});
        f.defaults().setValue(pref::appLanguage.key, language);
        f.defaults().setValue(pref::autoSwitchEnabled.key, true);
        f.defaults().setValue(pref::customizesLimitBarColors.key, true);
        // The app's own pages over the fixture's services, so every section's shot shows its page.
        SettingsWindow window(f.context(), f.app.clock, f.loginItem, SettingsWindow::appPages());
        window.openOrRaise();
        for (const QString& section : SettingsWindow::sectionIds()) {
            QWidget* page = window.page(section);
            QVERIFY(page);
            // A built page has content of its own; the stand-in for a missing one has none.
            QVERIFY2(!page->findChildren<QWidget*>().isEmpty(), qPrintable(section));
            QVERIFY2(showSection(window, section), qPrintable(section));
            const QImage image = window.grab().toImage();
            QVERIFY(!image.isNull());
            SettingsFixture::shoot(window, QStringLiteral("settings-%1-%2").arg(section, language));
            // The whole length of a page that scrolls.
            if (auto* scroll = window.page(section)->findChild<QScrollArea*>()) {
                SettingsFixture::shoot(*scroll->widget(),
                                       QStringLiteral("settings-%1-%2-full").arg(section, language));
                // No text may widen a page past the window: it would be cut at the right.
                QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                         qPrintable(QStringLiteral("%1: %2 > %3")
                                        .arg(section)
                                        .arg(scroll->widget()->width())
                                        .arg(scroll->viewport()->width())));
            }
        }
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "TestSettingsWindow.moc"
