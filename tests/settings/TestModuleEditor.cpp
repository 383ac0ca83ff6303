/*
 * Qt Test cases drive a ModuleEditor over a SettingsFixture whose menu bar holds the configured
 * module list. The editor's list shows enabled modules first, in stored order, then the disabled
 * ones. Checking, unchecking and moving rows write the enabled order to the menuBarModules key,
 * and the preview mirrors that order after the head-icon glyph. Rows are rebuilt each time the
 * editor is shown, and its tick runs only while it is visible.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/ModuleEditor.h"
#include "settings/ModulePreview.h"

#include <QJsonArray>
#include <QListWidget>
#include <QtTest>

using namespace vondrel;
using namespace vondrel::test;

class TestModuleEditor : public QObject {
    Q_OBJECT

private:
    // Collects the visible row titles in list order.
    static QStringList titles(const ModuleEditor& editor)
    {
        QStringList out;
        for (int i = 0; i < editor.list()->count(); ++i)
            out << editor.list()->item(i)->text();
        return out;
    }
    // Collects the checked flag, the second member of each row pair, in row order.
    static QList<bool> checks(const ModuleEditor& editor)
    {
        QList<bool> out;
        for (const auto& row : editor.rows())
            out << row.second;
        return out;
    }
    static QJsonValue storedModules(SettingsFixture& f)
    {
        return f.defaults().value(pref::menuBarModules.key);
    }
    // Moves a row through the list's model, then processes events so the editor's handling of the
    // move has run before the checks.
    static void moveRow(ModuleEditor& editor, int from, int to)
    {
        QVERIFY(editor.list()->model()->moveRow(QModelIndex(), from, QModelIndex(), to));
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void rowsFromConfiguredList()
    {
        SettingsFixture f;
        f.menuBar().set({MenuBarModule::account, MenuBarModule::weeklyBarPlain});
        ModuleEditor editor(f.context(), f.app.clock);
        editor.show();
        QCOMPARE(titles(editor),
                 (QStringList{"Account name", "Weekly usage (7d)", "Session — usage vs time (5h)",
                              "Session usage (5h)", "Weekly — usage vs time (7d)", "Daily cost",
                              "Session reset countdown", "Weekly reset countdown"}));
        // The two configured modules come first and checked; the rest follow unchecked in
        // declaration order.
        QCOMPARE(checks(editor), (QList<bool>{true, true, false, false, false, false, false, false}));
        // The glyph leads the preview because the head icon is shown by default.
        QCOMPARE(editor.preview()->items(), (QStringList{"glyph", "account", "weeklyBarPlain"}));
    }

    void uncheckingKeepsRowInPlaceAndStores()
    {
        SettingsFixture f;
        f.menuBar().set({MenuBarModule::account, MenuBarModule::sessionBar, MenuBarModule::dailyCost});
        ModuleEditor editor(f.context(), f.app.clock);
        editor.show();
        editor.list()->item(1)->setCheckState(Qt::Unchecked);
        // While shown, an unchecked row keeps its place; only the stored list and the preview drop
        // it.
        QCOMPARE(editor.list()->item(1)->data(Qt::UserRole).toString(), QStringLiteral("sessionBar"));
        QCOMPARE(storedModules(f), QJsonValue(QJsonArray{"account", "dailyCost"}));
        QCOMPARE(editor.preview()->items(), (QStringList{"glyph", "account", "dailyCost"}));

        // Shown again, the row stands among the disabled ones in declaration order.
        editor.hide();
        editor.show();
        // Rebuilt on show, the remaining enabled module moves up, and sessionBar joins the
        // disabled rows.
        QCOMPARE(editor.list()->item(1)->data(Qt::UserRole).toString(), QStringLiteral("dailyCost"));
        QCOMPARE(editor.list()->item(2)->data(Qt::UserRole).toString(), QStringLiteral("sessionBar"));
        QVERIFY(editor.list()->item(2)->checkState() == Qt::Unchecked);
    }

    void moves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("stored");
        // Rows: account, dailyCost (enabled), sessionBar, sessionBarPlain, ... (disabled).
        QTest::newRow("enabled above enabled") << 1 << 0 << QStringList{"dailyCost", "account"};
        // A disabled row dropped among the enabled ones does not enable it, so the stored list is
        // unchanged.
        QTest::newRow("disabled among enabled") << 4 << 1 << QStringList{"account", "dailyCost"};
        // Moving an enabled row below disabled ones keeps the stored order unchanged.
        QTest::newRow("enabled past disabled") << 1 << 5 << QStringList{"account", "dailyCost"};
    }

    void moves()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, stored);
        SettingsFixture f;
        f.menuBar().set({MenuBarModule::account, MenuBarModule::dailyCost});
        ModuleEditor editor(f.context(), f.app.clock);
        editor.show();
        int writes = 0;
        // Counts writes to the modules key so that a move which leaves the order unchanged can be
        // shown to write nothing.
        connect(&f.defaults(), &UserDefaults::changed, &editor, [&](const QString& key) {
            if (key == pref::menuBarModules.key)
                ++writes;
        });
        moveRow(editor, from, to);
        QCOMPARE(storedModules(f), QJsonValue(QJsonArray::fromStringList(stored)));
        // Only the swap, whose stored list no longer starts with account, writes, and it writes
        // exactly once.
        QCOMPARE(writes, stored.first() == QLatin1String("account") ? 0 : 1);
    }

    void allUncheckedStoresEmptyList()
    {
        SettingsFixture f;
        f.menuBar().setShowsHeadIcon(false);
        ModuleEditor editor(f.context(), f.app.clock);
        editor.show();
        for (int i = 0; i < editor.list()->count(); ++i)
            editor.list()->item(i)->setCheckState(Qt::Unchecked);
        // With every row unchecked, an empty array is stored rather than the key being removed.
        QCOMPARE(storedModules(f), QJsonValue(QJsonArray{}));
        QVERIFY(editor.preview()->items().isEmpty());
        f.menuBar().setShowsHeadIcon(true);
        // The preview follows the head-icon setting even with no modules: turning it on shows only
        // the glyph.
        QCOMPARE(editor.preview()->items(), QStringList{"glyph"});
    }

    void tickRunsOnlyWhileShown()
    {
        SettingsFixture f;
        ModuleEditor editor(f.context(), f.app.clock);
        QVERIFY(!editor.isTicking());
        editor.show();
        QVERIFY(editor.isTicking());
        editor.hide();
        // Hiding stops the tick and showing starts it, so nothing ticks while the editor is
        // hidden.
        QVERIFY(!editor.isTicking());
    }
};

QTEST_MAIN(TestModuleEditor)
#include "TestModuleEditor.moc"
