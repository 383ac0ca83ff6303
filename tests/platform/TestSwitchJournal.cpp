#include "TempHome.h"

#include "platform/SwitchJournal.h"

#include <QTest>

using namespace vondrel;
using vondrel::test::TempHome;

class TestSwitchJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A Codex switch that starts and ends while a Claude switch's note waits for its repair
    // leaves that note alone.
    void eachToolKeepsItsOwnNote()
    {
        TempHome home;
        const SwitchJournal::Entry claude{QStringLiteral("claude"), QStringLiteral("A"), QStringLiteral("B")};
        QVERIFY(SwitchJournal::begin(claude));
        QVERIFY(SwitchJournal::begin({QStringLiteral("codex"), QStringLiteral("C"), QStringLiteral("D")}));
        QVERIFY(SwitchJournal::finish(QStringLiteral("codex")));

        QCOMPARE(SwitchJournal::pending(QStringLiteral("claude")), std::optional(claude));
        QVERIFY(!SwitchJournal::pending(QStringLiteral("codex")));
        QVERIFY(SwitchJournal::finish(QStringLiteral("claude")));
        QVERIFY(!SwitchJournal::pending(QStringLiteral("claude")));
    }
};

QTEST_GUILESS_MAIN(TestSwitchJournal)
#include "TestSwitchJournal.moc"
