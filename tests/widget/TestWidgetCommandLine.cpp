/*
 * Tests the widget host's command line, both in process and by running the built executable.
 * parse_data lists argument sets with the mode each must yield. parse checks that an error message
 * is set exactly when the mode is Invalid. The process tests go through runHost and check three
 * things: the sizes of the rendered PNG files, exit status 3 when the widgets folder cannot be
 * written, and status 2 for bad arguments versus 1 for a render whose output folder is missing.
 */
#include "widget/WidgetCommandLine.h"

#include "TempHome.h"
#include "WidgetFixtures.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

// Registers Mode as a metatype so that it can be a QTest data column.
Q_DECLARE_METATYPE(vondrel::WidgetCommandLine::Mode)

namespace {

using Mode = WidgetCommandLine::Mode;

// Runs the host with args and waits up to 60 seconds. It returns -1 if the host does not finish in
// time or does not exit normally, and otherwise its exit code. Standard error is copied into err
// only when one is passed.
int runHost(const QStringList& args, QByteArray* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(VONDREL_WIDGET_EXE), args);
    if (!p.waitForFinished(60000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestWidgetCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Mode>("mode");
        // No arguments at all select Restore.
        QTest::newRow("nothing: restore") << QStringList{} << Mode::Restore;
        QTest::newRow("gallery") << QStringList{"--gallery"} << Mode::Gallery;
        QTest::newRow("widget") << QStringList{"--widget", "ring"} << Mode::Widget;
        // An id mixing cases, a digit, an underscore and a hyphen is accepted.
        QTest::newRow("widget with id") << QStringList{"--widget", "small", "--id", "a_B-9"} << Mode::Widget;
        QTest::newRow("render") << QStringList{"--render", "large", "--out",
                                               "x.png",    "--now", "2026-03-10T12:00:00Z",
                                               "--scale",  "2",     "--data",
                                               "d.json"}
                                << Mode::Render;
        QTest::newRow("render preview")
            << QStringList{"--render", "medium", "--out", "x.png", "--preview"} << Mode::Render;
        QTest::newRow("help") << QStringList{"--help"} << Mode::Help;
        QTest::newRow("unknown widget") << QStringList{"--widget", "huge"} << Mode::Invalid;
        // An id with path parts is rejected, as is one of 65 characters.
        QTest::newRow("id ../x") << QStringList{"--widget", "small", "--id", "../x"} << Mode::Invalid;
        QTest::newRow("id too long") << QStringList{"--widget", "small", "--id", QString(65, 'a')}
                                     << Mode::Invalid;
        // Options tied to a mode are Invalid without that mode: --id needs --widget, --out needs
        // --render, and --preview needs --render.
        QTest::newRow("id without widget") << QStringList{"--id", "a"} << Mode::Invalid;
        QTest::newRow("render without out") << QStringList{"--render", "small"} << Mode::Invalid;
        QTest::newRow("render bad now")
            << QStringList{"--render", "small", "--out", "x.png", "--now", "soon"} << Mode::Invalid;
        // --scale must be a number above 0 and at most 8: 0, nan and 8.5 are rejected, while 8
        // passes.
        QTest::newRow("render scale 0")
            << QStringList{"--render", "small", "--out", "x.png", "--scale", "0"} << Mode::Invalid;
        QTest::newRow("render scale nan")
            << QStringList{"--render", "small", "--out", "x.png", "--scale", "nan"} << Mode::Invalid;
        QTest::newRow("out without render")
            << QStringList{"--widget", "small", "--out", "x.png"} << Mode::Invalid;
        QTest::newRow("two widgets") << QStringList{"--widget", "small", "--render", "ring"} << Mode::Invalid;
        QTest::newRow("missing value") << QStringList{"--widget"} << Mode::Invalid;
        QTest::newRow("stray word") << QStringList{"small"} << Mode::Invalid;
        // Help wins even when it comes after other options.
        QTest::newRow("help after options") << QStringList{"--gallery", "-h"} << Mode::Help;
        QTest::newRow("widget and gallery") << QStringList{"--gallery", "--widget", "small"} << Mode::Invalid;
        QTest::newRow("render with id")
            << QStringList{"--render", "small", "--out", "x.png", "--id", "a"} << Mode::Invalid;
        QTest::newRow("render with gallery")
            << QStringList{"--render", "small", "--out", "x.png", "--gallery"} << Mode::Invalid;
        // --preview and --data cannot be combined.
        QTest::newRow("preview with data")
            << QStringList{"--render", "small", "--out", "x.png", "--preview", "--data", "d.json"}
            << Mode::Invalid;
        // An empty --out value makes the arguments Invalid.
        QTest::newRow("empty out") << QStringList{"--render", "small", "--out", ""} << Mode::Invalid;
        QTest::newRow("data without value")
            << QStringList{"--render", "small", "--out", "x.png", "--data"} << Mode::Invalid;
        QTest::newRow("now without value")
            << QStringList{"--render", "small", "--out", "x.png", "--now"} << Mode::Invalid;
        QTest::newRow("scale above 8")
            << QStringList{"--render", "small", "--out", "x.png", "--scale", "8.5"} << Mode::Invalid;
        QTest::newRow("scale 8") << QStringList{"--render", "small", "--out", "x.png", "--scale", "8"}
                                 << Mode::Render;
        QTest::newRow("scale without value")
            << QStringList{"--render", "small", "--out", "x.png", "--scale"} << Mode::Invalid;
        QTest::newRow("preview without render") << QStringList{"--preview"} << Mode::Invalid;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(Mode, mode);
        const WidgetCommandLine c = WidgetCommandLine::parse(args);
        QCOMPARE(c.mode, mode);
        // The error text is empty exactly when the mode is not Invalid.
        QCOMPARE(c.error.isEmpty(), mode != Mode::Invalid);
    }

    void renderWritesEachWidget_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QSize>("size");
        // Expected pixel sizes at scale 1; the render at scale 2 must be exactly double.
        QTest::newRow("small") << "small" << QSize(170, 170);
        QTest::newRow("medium") << "medium" << QSize(364, 170);
        QTest::newRow("large") << "large" << QSize(364, 382);
        QTest::newRow("ring") << "ring" << QSize(170, 170);
    }
    void renderWritesEachWidget()
    {
        QFETCH(QString, widget);
        QFETCH(QSize, size);
        TempHome home;
        // A snapshot with one account is written into the temp home and passed with --data. --now
        // fixes the time the render uses.
        const QString data = home.writeFile(
            QStringLiteral("snap.json"), *widgetData({widgetAccount(QStringLiteral("Work"), true)}).encode());
        const QString out = home.filePath(widget + QStringLiteral(".png"));
        QCOMPARE(runHost({"--render", widget, "--out", out, "--data", data, "--now", "2026-03-10T12:00:00Z"}),
                 0);
        QImage image(out);
        QCOMPARE(image.size(), size);
        // Drawn, not blank: the centre differs from the transparent corner.
        QVERIFY(image.pixelColor(0, 0).alpha() == 0);
        QVERIFY(image.pixelColor(size.width() / 2, size.height() / 2).alpha() > 0);

        const QString scaled = home.filePath(widget + QStringLiteral("@2.png"));
        // The preview render needs no data file and is drawn at scale 2.
        QCOMPARE(runHost({"--render", widget, "--out", scaled, "--preview", "--scale", "2"}), 0);
        QCOMPARE(QImage(scaled).size(), size * 2);
    }

    // Over a widgets folder that cannot be written the host does not pass for one that shows
    // its widgets elsewhere: it says why, naming the folder, and ends with status 3. A folder
    // in the lock's place stands in for a read-only or full folder (mode bits do not stop root).
    void hostOverAFolderThatCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("one widget") << QStringList{"--widget", "small"};
        QTest::newRow("the remembered widgets") << QStringList{};
    }
    void hostOverAFolderThatCannotBeWritten()
    {
        QFETCH(QStringList, args);
        TempHome home;
        // The widget state folder under the temp home, seeded with one remembered small widget.
        const QString folder = home.filePath(QStringLiteral(".local/state/Kestrovane/widgets"));
        home.writeFile(QStringLiteral(".local/state/Kestrovane/widgets/small.json"),
                       "{\"widget\":\"small\"}");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/small.lock")));
        QByteArray err;
        // Both the single-widget run and the run with no arguments must end with status 3.
        QCOMPARE(runHost(args, &err), 3);
        // The message names the folder in its file-system encoding, followed by a reason in
        // parentheses.
        QVERIFY2(err.contains("Widget small not shown: the widgets folder " + QFile::encodeName(folder) +
                              " cannot be written ("),
                 err.constData());
    }

    void badArgumentsExitWith2()
    {
        QByteArray err;
        // An unknown widget name exits with 2 and gives the reason on standard error.
        QCOMPARE(runHost({"--render", "huge", "--out", "x.png"}, &err), 2);
        QVERIFY(err.contains("unknown widget"));
        QCOMPARE(runHost({"--widget", "small", "--id", "../x"}), 2);
        TempHome home;
        // Valid arguments with an output folder that does not exist exit with 1, not with the
        // bad-argument status 2.
        QCOMPARE(runHost({"--render", "small", "--out", home.filePath(QStringLiteral("no/such/dir/x.png"))}),
                 1);
    }
};

// The test itself needs no GUI; all drawing happens in the child process.
QTEST_GUILESS_MAIN(TestWidgetCommandLine)
#include "TestWidgetCommandLine.moc"
