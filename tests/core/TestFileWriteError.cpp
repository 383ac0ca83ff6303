/*
 * Checks the text shown when a file cannot be written: FileWriteError keeps a path and the
 * system's reason, userFacingText builds the sentence in the language chosen through LanguageHome,
 * and what() keeps the English sentence for the log. shownSystemReason translates a few common
 * reasons and passes the rest through. The LanguageHome lives for the whole test, and its choose
 * switches the language for the lookups that follow.
 */
#include "core/FileWriteError.h"
#include "core/SystemReasonText.h"

#include "LanguageHome.h"

#include <QDir>
#include <QTest>
#include <cerrno>
#include <cstring>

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
                            << "~/.codex/auth.lock konnte nicht geschrieben werden: Auf dem Datenträger ist "
                               "kein Speicherplatz mehr frei";
        QTest::newRow("ja") << "ja"
                            << "~/.codex/auth.lock を書き込めませんでした: ディスクの空き容量がありません";
        QTest::newRow("fr") << "fr"
                            << "Impossible d’écrire ~/.codex/auth.lock : Plus d’espace disponible sur le "
                               "périphérique";
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "无法写入 ~/.codex/auth.lock：设备上没有剩余空间";
    }
    void namesTheFileAndTheReason()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        LanguageHome language(code);
        // The path begins with the home folder, which the shown text shortens to "~".
        const FileWriteError error(QDir::homePath() + "/.codex/auth.lock", "No space left on device");
        QCOMPARE(error.userFacingText(), expected);
        // The free function must give the same text as the member, in the same language.
        QCOMPARE(userFacingText(error), expected);
        // The log keeps the system's own words.
        QCOMPARE(QString::fromUtf8(error.what()),
                 "Could not write ~/.codex/auth.lock: No space left on device");
    }

    // The common reasons read in the chosen language, also after the step that failed; any
    // other stays as the system words it.
    void commonReasonsTranslated_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("ja");
        QTest::newRow("no space") << "No space left on device"
                                  << "Auf dem Datenträger ist kein Speicherplatz mehr frei"
                                  << "ディスクの空き容量がありません";
        QTest::newRow("no space at a step") << "write: No space left on device"
                                            << "Auf dem Datenträger ist kein Speicherplatz mehr frei"
                                            << "ディスクの空き容量がありません";
        QTest::newRow("quota") << "Disk quota exceeded"
                               << "Das Speicherkontingent ist überschritten"
                               << "ディスククォータを超えました";
        QTest::newRow("permission") << "Permission denied"
                                    << "Zugriff verweigert"
                                    << "アクセスが拒否されました";
        QTest::newRow("read-only") << "rename: Read-only file system"
                                   << "Das Dateisystem ist schreibgeschützt"
                                   << "読み取り専用のファイルシステムです";
        // The platform's own wording for ENOSPC, whatever it is, must be matched as well as the
        // fixed English text.
        QTest::newRow("the system's wording") << QString::fromLocal8Bit(std::strerror(ENOSPC))
                                              << "Auf dem Datenträger ist kein Speicherplatz mehr frei"
                                              << "ディスクの空き容量がありません";
        QTest::newRow("other") << "Input/output error"
                               << "Input/output error"
                               << "Input/output error";
    }
    void commonReasonsTranslated()
    {
        QFETCH(QString, reason);
        QFETCH(QString, de);
        QFETCH(QString, ja);
        LanguageHome language(QStringLiteral("de"));
        const FileWriteError error(QStringLiteral("/data/x.json"), reason);
        // This path lies outside the home folder, so it appears whole inside the German sentence.
        QCOMPARE(error.userFacingText(), "/data/x.json konnte nicht geschrieben werden: " + de);
        QCOMPARE(shownSystemReason(reason), de);
        language.choose(QStringLiteral("ja"));
        QCOMPARE(shownSystemReason(reason), ja);
        language.choose(QStringLiteral("en"));
        // In English the reason reads as written, except that a leading step such as "write: " is
        // cut off at the last ": ".
        QCOMPARE(shownSystemReason(reason), reason.section(QStringLiteral(": "), -1));
    }

    void pathOutsideHomeIsShownWhole()
    {
        LanguageHome language(QStringLiteral("en"));
        // The path only shares the home folder's text as a prefix without lying inside it, so no
        // "~" is put in.
        const FileWriteError error(QDir::homePath() + "-other/x.json", "Permission denied");
        QCOMPARE(error.userFacingText(),
                 "Could not write " + QDir::homePath() + "-other/x.json: Permission denied");
        // In English the log text and the shown text are the same sentence.
        QCOMPARE(QString::fromUtf8(error.what()), error.userFacingText());
    }
};

QTEST_GUILESS_MAIN(TestFileWriteError)
#include "TestFileWriteError.moc"
