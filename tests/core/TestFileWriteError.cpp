#include "core/FileWriteError.h"

#include "LanguageHome.h"

#include <QDir>
#include <QTest>

using namespace vondrel;
using vondrel::test::LanguageHome;

class TestFileWriteError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The banner names the file (below the home folder as "~") and the system's reason, in
    // the language chosen when it is shown.
    void namesTheFileAndTheReason_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "Could not write ~/.codex/auth.lock: No space left on device";
        QTest::newRow("de") << "de"
                            << "~/.codex/auth.lock konnte nicht geschrieben werden: No space left on device";
        QTest::newRow("ja") << "ja"
                            << "~/.codex/auth.lock を書き込めませんでした: No space left on device";
        QTest::newRow("fr") << "fr"
                            << "Impossible d’écrire ~/.codex/auth.lock : No space left on device";
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "无法写入 ~/.codex/auth.lock：No space left on device";
    }
    void namesTheFileAndTheReason()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        LanguageHome language(code);
        const FileWriteError error(QDir::homePath() + "/.codex/auth.lock", "No space left on device");
        QCOMPARE(error.userFacingText(), expected);
        QCOMPARE(userFacingText(error), expected);
    }

    void pathOutsideHomeIsShownWhole()
    {
        LanguageHome language(QStringLiteral("en"));
        const FileWriteError error(QDir::homePath() + "-other/x.json", "Permission denied");
        QCOMPARE(error.userFacingText(),
                 "Could not write " + QDir::homePath() + "-other/x.json: Permission denied");
        QCOMPARE(QString::fromUtf8(error.what()), error.userFacingText());
    }
};

QTEST_GUILESS_MAIN(TestFileWriteError)
#include "TestFileWriteError.moc"
