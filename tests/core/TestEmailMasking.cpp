#include "core/Account.h"
#include "core/EmailMasking.h"

#include <QTest>

using namespace vondrel;

class TestEmailMasking : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void maskedAsEmailAddress_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain address") << "alice@example.com"
                                       << "ali*@*.com";
        QTest::newRow("no at") << "Alice"
                               << "Alice";
        QTest::newRow("empty") << ""
                               << "";
        // With nothing before the at sign, or no at sign at all, the text comes back unchanged.
        QTest::newRow("leading at") << "@example.com"
                                    << "@example.com";
        // Local parts shorter than three characters are kept whole and still get the star.
        QTest::newRow("one-letter local") << "a@example.org"
                                          << "a*@*.org";
        QTest::newRow("two-letter local") << "ab@example.org"
                                          << "ab*@*.org";
        QTest::newRow("domain without dot") << "alice@localhost"
                                            << "ali*@*";
        QTest::newRow("domain ends in dot") << "alice@example."
                                            << "ali*@*";
        QTest::newRow("domain starts with dot") << "alice@.com"
                                                << "ali*@*";
        QTest::newRow("bracketed domain") << "alice@[10.0.0.1]"
                                          << "ali*@*";
        QTest::newRow("empty domain") << "alice@"
                                      << "ali*@*";
        // The split is at the last at sign, so "a@b" is the local part and its three characters
        // are kept.
        QTest::newRow("last at splits") << "a@b@example.com"
                                        << "a@b*@*.com";
        // The whole string counts as the local part here, space included, so "mail alice" shortens
        // to "mai".
        QTest::newRow("sentence") << "mail alice@example.com"
                                  << "mai*@*.com";
        // Three characters of several code points each stay whole.
        QTest::newRow("graphemes") << QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301@x.io")
                                   << QString::fromUtf8("e\u0301e\u0301e\u0301*@*.io");
    }
    void maskedAsEmailAddress()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(vondrel::maskedAsEmailAddress(input), expected);
    }

    void obfuscatedEmail_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no address") << "Alice Smith"
                                    << "Alice Smith";
        QTest::newRow("in parentheses") << "Work (alice@example.com)"
                                        << "Work (ali*@*.com)";
        QTest::newRow("two addresses") << "a1@x.com and bob@y.org!"
                                       << "a1*@*.com and bob*@*.org!";
        // In running text an address needs a top-level part of at least two letters; otherwise it
        // is left alone.
        QTest::newRow("one-letter tld stays") << "alice@example.c"
                                              << "alice@example.c";
        QTest::newRow("digit in tld stays") << "alice@example.c0m"
                                            << "alice@example.c0m";
        QTest::newRow("non-latin") << QString::fromUtf8("用户名@例子.公司")
                                   << QString::fromUtf8("用户名*@*.公司");
    }
    void obfuscatedEmail()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(vondrel::obfuscatedEmail(input), expected);
    }
};

QTEST_GUILESS_MAIN(TestEmailMasking)
#include "TestEmailMasking.moc"
