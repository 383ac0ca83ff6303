/*
 * Tests the per-provider add-account menu and the add-current-login confirmation panel. Each test
 * builds a menu over a PopoverTestEnvironment, applies a snapshot, and checks items, the progress
 * row and enabled states. It records the emitted requests with QSignalSpy on the environment's
 * actions. Data-driven tests run once per provider from their _data tables. Two tests drive a real
 * popup menu inside a popup window: they queue the menu interaction with a zero-delay timer from
 * aboutToShow, so it runs once the menu is up, then compare the button's rendering with its idle
 * image. The last test checks the confirmation's busy and ready states and the order of its
 * signals.
 */
#include "popover/AddAccountMenu.h"

#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "popover/AddCurrentLoginConfirm.h"
#include "ui/PopoverButton.h"
#include "ui/TextLabel.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vondrel;
using namespace vondrel::test;
using Op = PopoverActions::Operation;

// Registers the provider enum as a metatype, which QTest::addColumn and QFETCH require for a
// custom type.
Q_DECLARE_METATYPE(vondrel::AIProviderType)

namespace {

// Baseline snapshot with all three tools available and no login or busy flag set, so every menu
// starts enabled and idle.
PopoverSnapshot available()
{
    PopoverSnapshot s;
    s.claudeAvailable = s.codexAvailable = s.antigravityAvailable = true;
    return s;
}

// Pulls the operation out of each recorded requested signal's first argument, keeping emission
// order.
QList<Op> operations(const QSignalSpy& spy)
{
    QList<Op> ops;
    for (const auto& args : spy)
        ops << args[0].value<PopoverActions::Request>().operation;
    return ops;
}

} // namespace

class TestAddAccountMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the expected item captions and the operations that triggering them emits. The
    // Claude row has one operation because its second item only asks for confirmation. The login
    // caption ends in the horizontal ellipsis character.
    void items_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<Op>>("ops");
        const QString login = QStringLiteral("Log in new account\u2026");
        QTest::newRow("claude") << AIProviderType::claudeCode << QStringList{login, "Add current login"}
                                << QList<Op>{Op::loginNewAccount};
        QTest::newRow("codex") << AIProviderType::codex << QStringList{login, "Import current Codex login"}
                               << QList<Op>{Op::loginNewCodexAccount, Op::importCurrentCodexLogin};
        QTest::newRow("antigravity") << AIProviderType::antigravity
                                     << QStringList{login, "Import current Antigravity login"}
                                     << QList<Op>{Op::loginNewAntigravityAccount,
                                                  Op::importCurrentAntigravityLogin};
    }
    void items()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QStringList, texts);
        QFETCH(QList<Op>, ops);
        PopoverTestEnvironment env;
        AddAccountMenu menu(provider, env.actions);
        menu.setSnapshot(available());
        // The button takes no focus and opens its menu on press, which the interaction tests below
        // rely on.
        QCOMPARE(menu.menuButton()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(menu.menuButton()->popupMode(), QToolButton::InstantPopup);
        QStringList shown;
        for (QAction* a : menu.menu()->actions())
            shown << a->text();
        QCOMPARE(shown, texts);

        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QSignalSpy confirm(&menu, &AddAccountMenu::addCurrentLoginRequested);
        // Triggers every action in menu order, so the spy's list lines up with the ops column.
        for (QAction* a : menu.menu()->actions())
            a->trigger();
        QCOMPARE(operations(requested), ops);
        // Only the Claude Code menu asks for the confirmation instead of acting.
        QCOMPARE(confirm.size(), provider == AIProviderType::claudeCode ? 1 : 0);
    }

    // The second item adds the live login. It stays offered while a stored account is live:
    // the tool may hold another login by now (one made in a terminal since the last refresh).
    void currentLoginItemAlwaysOffered_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::newRow("claude") << AIProviderType::claudeCode;
        QTest::newRow("codex") << AIProviderType::codex;
        QTest::newRow("antigravity") << AIProviderType::antigravity;
    }
    // Counts only items that are both visible and enabled. Both the unstored-live-login case and
    // the stored-active-account case must show both items.
    void currentLoginItemAlwaysOffered()
    {
        QFETCH(AIProviderType, provider);
        PopoverTestEnvironment env;
        AddAccountMenu menu(provider, env.actions);
        const auto visibleTexts = [&menu] {
            QStringList shown;
            for (QAction* a : menu.menu()->actions()) {
                if (a->isVisible() && a->isEnabled())
                    shown << a->text();
            }
            return shown;
        };
        PopoverSnapshot s = available();
        // Indexes the array by the enum's numeric value; .at throws if that value is out of range.
        s.unstoredLiveLogins.at(std::size_t(provider)) = QStringLiteral("new@example.com");
        menu.setSnapshot(s);
        const QStringList both = AddAccountMenu::itemTexts(provider);
        QCOMPARE(visibleTexts(), both);

        Account live;
        live.id = QUuid::createUuid();
        live.provider = provider;
        live.email = QStringLiteral("a@example.com");
        live.isActive = true;
        // Clearing the unstored login makes the second check depend only on the stored active
        // account.
        s.unstoredLiveLogins = {};
        (provider == AIProviderType::claudeCode ? s.activeAccount
         : provider == AIProviderType::codex    ? s.activeCodexAccount
                                                : s.activeAntigravityAccount) = live;
        menu.setSnapshot(s);
        QCOMPARE(visibleTexts(), both);
    }

    // Only the Claude row has no cancel button, so its expected operation list is empty.
    void progressRow_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QList<Op>>("ops");
        QTest::newRow("claude") << AIProviderType::claudeCode << "Waiting for browser login..." << false
                                << QList<Op>{};
        QTest::newRow("codex") << AIProviderType::codex << "Waiting for browser login..." << true
                               << QList<Op>{Op::cancelCodexLogin};
        QTest::newRow("antigravity") << AIProviderType::antigravity
                                     << "Waiting for sign-in in the terminal..." << true
                                     << QList<Op>{Op::cancelAntigravityLogin};
    }
    // Sets only the matching login flag plus the shared busy flag. The menu is shown before the
    // checks because isVisible is false for any widget whose window was never shown.
    void progressRow()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, text);
        QFETCH(bool, cancel);
        QFETCH(QList<Op>, ops);
        PopoverTestEnvironment env;
        AddAccountMenu menu(provider, env.actions);
        PopoverSnapshot s = available();
        s.isLoggingIn = provider == AIProviderType::claudeCode;
        s.isLoggingInCodex = provider == AIProviderType::codex;
        s.isLoggingInAntigravity = provider == AIProviderType::antigravity;
        s.isCredentialActionBusy = true;
        menu.setSnapshot(s);
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QVERIFY(menu.showsProgress());
        QVERIFY(!menu.menuButton()->isVisible());
        QCOMPARE(menu.progressLabel()->text(), text);
        QCOMPARE(menu.cancelButton()->isVisible(), cancel);
        // The provider's numeric value keeps each row's image file separate.
        saveRendering(menu.grab().toImage(), QStringLiteral("add-menu-progress-%1").arg(int(provider)));
        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        if (cancel) {
            // The cancel stays usable while every credential action is busy.
            QVERIFY(menu.cancelButton()->isEnabled());
            QTest::mouseClick(menu.cancelButton(), Qt::LeftButton);
        }
        QCOMPARE(operations(requested), ops);

        // The flag cleared: the menu is back.
        menu.setSnapshot(available());
        QVERIFY(!menu.showsProgress());
        QVERIFY(menu.menuButton()->isVisible());
        QVERIFY(menu.menuButton()->isEnabled());
    }

    // A login elsewhere disables another provider's menu without switching it to a progress row. A
    // missing tool disables only that provider's menu.
    void disabledStates()
    {
        PopoverTestEnvironment env;
        AddAccountMenu claude(AIProviderType::claudeCode, env.actions);
        AddAccountMenu codex(AIProviderType::codex, env.actions);
        // A Claude login runs: the other menus are disabled, not replaced.
        PopoverSnapshot s = available();
        s.isLoggingIn = true;
        s.isCredentialActionBusy = true;
        claude.setSnapshot(s);
        codex.setSnapshot(s);
        QVERIFY(claude.showsProgress());
        QVERIFY(!codex.showsProgress());
        QVERIFY(!codex.menuButton()->isEnabled());

        // Tool not found.
        s = available();
        s.codexAvailable = false;
        codex.setSnapshot(s);
        QVERIFY(!codex.menuButton()->isEnabled());
        claude.setSnapshot(s);
        QVERIFY(claude.menuButton()->isEnabled());
    }

    // After an item is chosen the button looks as before it was pressed, though the mouse
    // left it through the menu and the card's layout moved under it.
    void buttonLooksIdleAfterItsMenu()
    {
        PopoverTestEnvironment env;
        // The popover's own window is a popup too, so the menu is a popup over a popup.
        QWidget window(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        auto* column = new QVBoxLayout(&window);
        auto* add = new AddAccountMenu(AIProviderType::claudeCode, env.actions, &window);
        auto* panel = new QLabel(QStringLiteral("confirmation"), &window);
        panel->hide();
        column->addWidget(panel);
        column->addWidget(add, 0, Qt::AlignRight);
        column->addStretch(1);
        // Showing the panel on the confirmation request shifts the layout under the button, as the
        // card does.
        connect(add, &AddAccountMenu::addCurrentLoginRequested, panel, &QWidget::show);
        add->setSnapshot(available());
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton* button = add->menuButton();
        // The reference image is taken before any hover or press on the button.
        const QImage idle = button->grab().toImage();

        QSignalSpy asked(add, &AddAccountMenu::addCurrentLoginRequested);
        // The queued lambda runs once the menu is shown after the press on the instant-popup
        // button, so it can act on the open menu.
        connect(add->menu(), &QMenu::aboutToShow, this, [add] {
            QTimer::singleShot(0, add, [add] {
                QMenu* menu = add->menu();
                // The release of the click that opened it reaches the menu.
                const QPoint onButton = menu->mapFromGlobal(add->menuButton()->mapToGlobal(QPoint(5, 5)));
                QTest::mouseRelease(menu, Qt::LeftButton, {}, onButton);
                // The second item is Claude's add-current-login, which emits
                // addCurrentLoginRequested and shows the panel.
                QAction* second = menu->actions().at(1);
                QTest::mouseMove(menu, menu->actionGeometry(second).center());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
            });
        });
        QTest::mouseMove(button);
        QTest::mousePress(button, Qt::LeftButton);
        QTRY_COMPARE(asked.size(), 1);
        QTRY_VERIFY(!add->menu()->isVisible());
        QCoreApplication::processEvents();
        const QImage after = button->grab().toImage();
        saveRendering(after, QStringLiteral("add-button-after-menu"));
        QVERIFY(!button->isDown());
        // A pixel-exact match with the idle image means no pressed or hover frame was left behind.
        QCOMPARE(after, idle);
    }

    // On X11 the menu's grab keeps the leave from the button: when the menu closes with the
    // pointer elsewhere (an item chosen, a click beside the menu), the button still counts as
    // under the mouse. Once the menu is gone it drops the raised frame all the same.
    void buttonDropsItsFrameWhenTheMenuClosesElsewhere_data()
    {
        QTest::addColumn<bool>("itemChosen");
        QTest::newRow("item chosen") << true;
        QTest::newRow("closed beside the menu") << false;
    }
    void buttonDropsItsFrameWhenTheMenuClosesElsewhere()
    {
        QFETCH(bool, itemChosen);
        PopoverTestEnvironment env;
        QWidget window(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        auto* column = new QVBoxLayout(&window);
        auto* add = new AddAccountMenu(AIProviderType::claudeCode, env.actions, &window);
        column->addWidget(add, 0, Qt::AlignRight);
        column->addStretch(1);
        add->setSnapshot(available());
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton* button = add->menuButton();
        // A point near the window's bottom-left, clear of the right-aligned button at the top,
        // used both for the idle image and as the place the pointer ends up.
        const QPoint away = window.mapToGlobal(QPoint(20, 180));
        QCursor::setPos(away);
        const QImage idle = button->grab().toImage();
        QCursor::setPos(button->mapToGlobal(button->rect().center()));
        QTRY_VERIFY(button->underMouse());
        QVERIFY(button->grab().toImage() != idle); // the hover frame the style draws

        QSignalSpy asked(add, &AddAccountMenu::addCurrentLoginRequested);
        connect(add->menu(), &QMenu::aboutToShow, this, [add, away, itemChosen] {
            QTimer::singleShot(0, add, [add, away, itemChosen] {
                // The pointer goes away through the menu; on X11 the menu's grab keeps the
                // leave from the button, which this stands for.
                QCursor::setPos(away);
                // Forcing WA_UnderMouse after moving the cursor away leaves the button counting as
                // hovered while the pointer is elsewhere.
                add->menuButton()->setAttribute(Qt::WA_UnderMouse, true);
                if (itemChosen)
                    add->menu()->actions().at(1)->trigger();
                add->menu()->close();
            });
        });
        // popup() returns at once, so the test waits with QTRY for the queued lambda to close the
        // menu.
        add->menu()->popup(button->mapToGlobal(button->rect().bottomLeft()));
        QTRY_VERIFY(!add->menu()->isVisible());
        QCOMPARE(asked.size(), itemChosen ? 1 : 0);
        // The button must stop counting as under the mouse once the menu is gone, even with the
        // forced attribute.
        QTRY_VERIFY(!button->underMouse());
        const QImage after = button->grab().toImage();
        saveRendering(after, QStringLiteral("add-button-after-menu-elsewhere"));
        QCOMPARE(after, idle);
    }

    // Busy disables Add but keeps Cancel. Cancel only dismisses. Add stays disabled until a
    // question with a read login arrives, then dismisses first and requests addAccount carrying
    // that login.
    void confirmation()
    {
        PopoverTestEnvironment env;
        AddCurrentLoginConfirm confirm(env.actions);
        // Falls back to a height of 80 when heightForWidth returns 0 or less.
        confirm.resize(300, confirm.heightForWidth(300) > 0 ? confirm.heightForWidth(300) : 80);
        confirm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&confirm));
        QCOMPARE(confirm.message()->text(),
                 QStringLiteral("This will capture the currently logged-in Claude Code account."));
        saveRendering(confirm.grab().toImage(), QStringLiteral("add-current-login-confirm"));

        confirm.setBusy(true);
        QVERIFY(!confirm.addButton()->isEnabled());
        QVERIFY(confirm.cancelButton()->isEnabled());

        QSignalSpy requested(&env.actions, &PopoverActions::requested);
        QSignalSpy dismissed(&confirm, &AddCurrentLoginConfirm::dismissed);
        QTest::mouseClick(confirm.cancelButton(), Qt::LeftButton);
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(requested.isEmpty());

        // Nothing read yet: "Add Account" waits for the login it would name.
        confirm.setBusy(false);
        QVERIFY(!confirm.addButton()->isEnabled());
        // A read login with an email and an empty optional second field.
        const AskedLogin read{QStringLiteral("a@example.com"), std::nullopt};
        confirm.setQuestion(QStringLiteral("named"), read);
        QCOMPARE(confirm.message()->text(), QStringLiteral("named"));
        QVERIFY(confirm.addButton()->isEnabled());

        // "Add Account": the panel goes first, then the account is added.
        QList<QString> order;
        connect(&confirm, &AddCurrentLoginConfirm::dismissed, this,
                [&] { order << QStringLiteral("dismissed"); });
        // These connections record the relative order of the two signals, which the spies alone
        // cannot show.
        connect(&env.actions, &PopoverActions::requested, this, [&] { order << QStringLiteral("added"); });
        QTest::mouseClick(confirm.addButton(), Qt::LeftButton);
        QCOMPARE(order, (QList<QString>{"dismissed", "added"}));
        QCOMPARE(operations(requested), QList<Op>{Op::addAccount});
        // The request carries the same login passed to setQuestion.
        QCOMPARE(requested.last()[0].value<PopoverActions::Request>().asked, std::optional(read));
    }
};

// QTEST_MAIN supplies main() for this class, and the moc include is needed for the Q_OBJECT class
// declared here.
QTEST_MAIN(TestAddAccountMenu)
#include "TestAddAccountMenu.moc"
