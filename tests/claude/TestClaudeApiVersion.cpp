#include "claude/ClaudeVersion.h"

#include <QTest>

using namespace vondrel;

class TestClaudeApiVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isPureSemver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("two parts") << "1.2" << true;
        QTest::newRow("four parts") << "1.2.3.4" << true;
        QTest::newRow("typical") << "2.0.14" << true;
        QTest::newRow("trailing dot") << "1." << false;
        QTest::newRow("leading dot") << ".5" << false;
        QTest::newRow("single number") << "12" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("double dot") << "1..2" << false;
        QTest::newRow("pre-release") << "1.2.3-beta.4" << false;
        QTest::newRow("build suffix") << "1.2.3+abc" << false;
        QTest::newRow("letters") << "1.2a" << false;
        QTest::newRow("space") << "1.2 " << false;
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("1.\u0662") << false;
        QTest::newRow("32 characters") << QString("1.") + QString(30, u'0') << true;
        QTest::newRow("33 characters") << QString("1.") + QString(31, u'0') << false;
    }
    void isPureSemver()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(vondrel::isPureSemver(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestClaudeApiVersion)
#include "TestClaudeApiVersion.moc"
