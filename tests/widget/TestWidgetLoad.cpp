/*
 * Checks how a snapshot saved to a channel's container folder is read back by WidgetSnapshotReader
 * and passed on by KestrovaneProvider. Each test builds a TempHome, derives a channel from it, and
 * then writes or plants something at group/widget-data.json. It then asks the reader or the
 * provider for data: every unreadable case must give no data, while a file of exactly kMaxBytes
 * still loads. The provider takes a clock function, so the tests fix or advance the time it sees
 * and check the placeholder, the preview and the timeline's reload date.
 */
#include "widget/KestrovaneProvider.h"
#include "widget/WidgetSnapshotReader.h"

#include "TempHome.h"
#include "WidgetFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <sys/stat.h>

using namespace vondrel;
using namespace vondrel::test;

class TestWidgetLoad : public QObject {
    Q_OBJECT

    WidgetChannel channel(const TempHome& home) const
    {
        // The container folder lies inside the temporary home, so anything written under "group/"
        // there is what the reader sees. The group id is not empty; the "off" case clears it.
        return {QStringLiteral("group.test"), home.filePath(QStringLiteral("group"))};
    }

    // Encoded bytes of a valid one-account snapshot, used as the base for the truncated, oversized
    // and exact-limit cases.
    QByteArray goodBytes() const
    {
        return *widgetData({widgetAccount(QStringLiteral("Work"), true)}).encode();
    }

private slots:
    // A save followed by a load must give back the same account name.
    void goodFileLoads()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        widgetData({widgetAccount(QStringLiteral("Work"), true)}).save(c);
        const auto data = WidgetSnapshotReader::load(c);
        QVERIFY(data);
        QCOMPARE(data->accounts.value(0).displayName, QStringLiteral("Work"));
    }

    // Each row names one way the file can be unreadable; every row must end in no data, never in
    // an error or a hang.
    void unreadableGivesNoData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("channel off") << "off";
        QTest::newRow("no file") << "missing";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("a FIFO in its name") << "fifo";
        QTest::newRow("a folder in its name") << "folder";
        QTest::newRow("over 1 MiB") << "large";
        QTest::newRow("required field missing") << "field";
    }
    void unreadableGivesNoData()
    {
        QFETCH(QString, kind);
        TempHome home;
        WidgetChannel c = channel(home);
        // The folder is made up front so the FIFO and folder cases can create their entries
        // directly at the file's path.
        QDir().mkpath(c.containerDir);
        const QString path = c.containerDir + QStringLiteral("/widget-data.json");
        if (kind == QLatin1String("off")) {
            home.writeFile(QStringLiteral("group/widget-data.json"), goodBytes());
            // A good file is present, so the cleared group id is the only reason nothing may load.
            c.appGroupId.clear();
        } else if (kind == QLatin1String("truncated")) {
            const QByteArray good = goodBytes();
            // Half of a valid JSON document stops partway through its structure, so parsing fails.
            home.writeFile(QStringLiteral("group/widget-data.json"), good.left(good.size() / 2));
        } else if (kind == QLatin1String("fifo")) {
            // A named pipe with no writer stands where the file should be; the test only finishes
            // if load returns instead of waiting on it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("large")) {
            // A valid snapshot padded with blanks past the limit.
            QByteArray big = goodBytes();
            // The total is the good snapshot's length plus kMaxBytes blanks, so it is over the
            // limit whatever the snapshot's size.
            big.append(QByteArray(WidgetSnapshotReader::kMaxBytes, ' '));
            home.writeFile(QStringLiteral("group/widget-data.json"), big);
        } else if (kind == QLatin1String("field")) {
            // Well-formed JSON that lacks a required field must still be rejected.
            home.writeFile(QStringLiteral("group/widget-data.json"),
                           QByteArray(R"({"accounts":[],"todayCost":1})"));
        }
        QElapsedTimer timer;
        timer.start();
        // The reader, the provider's snapshot and the first timeline entry must all agree.
        // value(0) gives an empty entry when the list is empty, so the timeline may hold no
        // entries or one without data.
        QVERIFY(!WidgetSnapshotReader::load(c));
        const KestrovaneProvider provider(c, [] { return kWidgetNow; });
        QVERIFY(!provider.snapshot(WidgetContext{false}).data);
        QVERIFY(!provider.timeline(WidgetContext{false}).entries.value(0).data);
    }

    void exactlyTheLimitStillLoads()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        QByteArray bytes = goodBytes();
        // Pads with kMaxBytes minus the snapshot's length, so the file ends exactly at the limit;
        // the limit counts as allowed.
        bytes.append(QByteArray(WidgetSnapshotReader::kMaxBytes - bytes.size(), ' '));
        QCOMPARE(bytes.size(), WidgetSnapshotReader::kMaxBytes);
        home.writeFile(QStringLiteral("group/widget-data.json"), bytes);
        QVERIFY(WidgetSnapshotReader::load(c));
    }

    void placeholderIsTheSampleEverywhere()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        widgetData({widgetAccount(QStringLiteral("Real"), true)}).save(c);
        const KestrovaneProvider provider(c, [] { return kWidgetNow; });
        // The placeholder ignores the saved "Real" snapshot in both preview and desktop contexts
        // and always carries the sample data.
        for (bool preview : {false, true}) {
            const KestrovaneEntry entry = provider.placeholder(WidgetContext{preview});
            QVERIFY(entry.data);
            QCOMPARE(entry.data->accounts.value(0).displayName, QStringLiteral("My Org"));
            QCOMPARE(entry.data->todayCost, 3.45);
            QCOMPARE(entry.data->modelUsage.value(QStringLiteral("Fable")), 18);
        }
        // The preview shows the sample even though a real snapshot exists; a desktop widget reads it.
        QCOMPARE(provider.snapshot(WidgetContext{true}).data->accounts.value(0).displayName,
                 QStringLiteral("My Org"));
        // Outside preview, the snapshot reads the saved file.
        QCOMPARE(provider.snapshot(WidgetContext{false}).data->accounts.value(0).displayName,
                 QStringLiteral("Real"));
    }

    void timelineHasOneEntryAndReloadsIn15Minutes()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        widgetData({}).save(c);
        QDateTime now = kWidgetNow;
        int reads = 0;
        // The clock moves on while the file is read: the reload date is taken after it.
        const KestrovaneProvider provider(c, [&] { return now.addSecs(reads++); });
        const KestrovaneTimeline timeline = provider.timeline(WidgetContext{false});
        QCOMPARE(timeline.entries.size(), 1);
        QCOMPARE(timeline.entries[0].date, kWidgetNow);
        QVERIFY(timeline.entries[0].data);
        QCOMPARE(timeline.entries[0].data->accounts.size(), 0);
        QCOMPARE(timeline.reloadDate, kWidgetNow.addSecs(1 + 15 * 60));
    }
};

// No QApplication is needed: nothing here draws.
QTEST_GUILESS_MAIN(TestWidgetLoad)
#include "TestWidgetLoad.moc"
