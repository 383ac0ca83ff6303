#include "widget/WidgetGallery.h"
#include "widget/WidgetHost.h"
#include "widget/WidgetPlacements.h"
#include "widget/WidgetPreview.h"
#include "widget/WidgetSnapshotReader.h"
#include "widget/WidgetText.h"
#include "widget/WidgetTimeline.h"
#include "widget/WidgetWindow.h"

#include "HostileFile.h"
#include "TempHome.h"
#include "TestShots.h"
#include "WidgetFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// While it lives, the timeline's quiet time and longest wait do not run out: their timer
// events are dropped, and each comes again one interval later. A burst written through it
// stays one burst however slowly a busy machine writes it.
class HeldWaits : public QObject {
public:
    HeldWaits() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldWaits() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* timer = qobject_cast<QTimer*>(watched);
        return event->type() == QEvent::Timer && timer &&
               (timer->interval() == WidgetTimeline::kQuietMsecs ||
                timer->interval() == WidgetTimeline::kMaxWaitMsecs);
    }
};

} // namespace

class TestWidgetHost : public QObject {
    Q_OBJECT

    static WidgetChannel channel(const TempHome& home)
    {
        return {QStringLiteral("group.test"), home.filePath(QStringLiteral("share/group.test"))};
    }
    static QDateTime now() { return kWidgetNow; }

    static QString shownName(const WidgetTimeline& t)
    {
        return t.entry().data && !t.entry().data->accounts.isEmpty() ? t.entry().data->accounts[0].displayName
                                                                     : QString();
    }

private slots:
    void timelineFollowsTheSnapshot()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        WidgetTimeline timeline(c, &TestWidgetHost::now);
        timeline.reload();
        QVERIFY(!timeline.entry().data);
        QCOMPARE(timeline.entry().date, kWidgetNow);
        // The next read is scheduled 15 minutes out.
        QVERIFY(timeline.msecsToReload() > 14 * 60 * 1000);
        QVERIFY(timeline.msecsToReload() <= 15 * 60 * 1000);
        // Folder missing: the nearest existing folder above it is watched.
        QVERIFY(!timeline.watchedPaths().isEmpty());
        QVERIFY(!timeline.watchedPaths().contains(c.containerDir));

        // A folder created after start is picked up, and the snapshot saved into it shows.
        widgetData({widgetAccount(QStringLiteral("First"), true)}).save(c);
        QTRY_COMPARE(shownName(timeline), QStringLiteral("First"));
        QVERIFY(timeline.watchedPaths().contains(c.containerDir));

        // Once the folder is watched, a save shows (soon: not at the next scheduled read).
        widgetData({widgetAccount(QStringLiteral("Second"), true)}).save(c);
        QTRY_COMPARE(shownName(timeline), QStringLiteral("Second"));

        // Unreadable (torn, not JSON, too big): the last sound figures stay; a good file again:
        // its data. Gone: the empty state.
        QSignalSpy reads(&timeline, &WidgetTimeline::entryChanged);
        const QString file = QStringLiteral("share/group.test/widget-data.json");
        const QList<QByteArray> unreadable{QByteArray("{\"accounts\":["), QByteArray("not json"),
                                           QByteArray(WidgetSnapshotReader::kMaxBytes + 1, ' ')};
        for (const QByteArray& bytes : unreadable) {
            const qsizetype before = reads.size();
            home.writeFile(file, bytes);
            QTRY_VERIFY(reads.size() > before);
            QCOMPARE(shownName(timeline), QStringLiteral("Second"));
        }
        widgetData({widgetAccount(QStringLiteral("Third"), true)}).save(c);
        QTRY_COMPARE(shownName(timeline), QStringLiteral("Third"));
        QVERIFY(QFile::remove(home.filePath(file)));
        QTRY_VERIFY(!timeline.entry().data);
    }

    void aBurstOfChangesGivesOneRead()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        widgetData({}).save(c);
        WidgetTimeline timeline(c, &TestWidgetHost::now);
        timeline.reload();
        QSignalSpy reads(&timeline, &WidgetTimeline::entryChanged);
        {
            const HeldWaits burst;
            for (int i = 0; i < 5; ++i) {
                widgetData({widgetAccount(QStringLiteral("N%1").arg(i), true)}).save(c);
                QTest::qWait(50);
            }
        }
        QTRY_COMPARE(shownName(timeline), QStringLiteral("N4"));
        QTest::qWait(WidgetTimeline::kQuietMsecs + 200);
        QCOMPARE(reads.size(), 1);
    }

    // A snapshot rewritten faster than the quiet time still shows, at the latest after the
    // maximum wait.
    void changesThatNeverPauseStillShow()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        widgetData({}).save(c);
        WidgetTimeline timeline(c, &TestWidgetHost::now);
        timeline.reload();
        QSignalSpy reads(&timeline, &WidgetTimeline::entryChanged);
        QElapsedTimer writing;
        writing.start();
        int n = 0;
        // Far more writes than the maximum wait needs; each comes well inside the quiet time.
        while (reads.isEmpty() && writing.elapsed() < 20 * WidgetTimeline::kMaxWaitMsecs) {
            widgetData({widgetAccount(QStringLiteral("N%1").arg(n++), true)}).save(c);
            QTest::qWait(WidgetTimeline::kQuietMsecs / 6);
        }
        QVERIFY2(!reads.isEmpty(), "no read while the snapshot kept changing");
        QVERIFY(shownName(timeline).startsWith(QLatin1Char('N')));
    }

    void channelOffWatchesNothing()
    {
        TempHome home;
        WidgetTimeline timeline(WidgetChannel{}, &TestWidgetHost::now);
        timeline.reload();
        QVERIFY(!timeline.entry().data);
        QVERIFY(timeline.watchedPaths().isEmpty());
    }

    void windowDrawsTheSnapshot()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        widgetData({widgetAccount(QStringLiteral("Desk"), true)}).save(c);
        WidgetHost host(c, &TestWidgetHost::now);
        WidgetWindow* w = host.open(QStringLiteral("medium"), QStringLiteral("m1"));
        QVERIFY(w);
        QCOMPARE(w->size(), QSize(364, 170));
        QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
        w->grab();
        QVERIFY(std::any_of(w->lastRecording().texts.cbegin(), w->lastRecording().texts.cend(),
                            [](const CanvasText& t) { return t.text == QLatin1String("Desk"); }));
    }

    void movedClosedReopenedInPlace()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        {
            WidgetHost host(c, &TestWidgetHost::now);
            WidgetWindow* w = host.open(QStringLiteral("small"), QStringLiteral("desk1"));
            QVERIFY(w);
            w->move(123, 145);
            w->close();
        }
        const auto saved = WidgetPlacements::load(QStringLiteral("desk1"));
        QVERIFY(saved);
        QCOMPARE(saved->widget, QStringLiteral("small"));
        QCOMPARE(saved->position, QPoint(123, 145));

        WidgetHost host(c, &TestWidgetHost::now);
        QCOMPARE(host.restore(), 1);
        QCOMPARE(host.windows().value(0)->id(), QStringLiteral("desk1"));
        QCOMPARE(host.windows().value(0)->pos(), QPoint(123, 145));
    }

    // A restored widget writes nothing; a FIFO or a link to anything but a regular file in the
    // placement file's place neither blocks the host nor gets written over, even after a move,
    // and a link to nothing gets no file made where it leads.
    void placementFileIsWrittenOnlyByTheUserAndOnlyToAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("victimIsFile");
        QTest::newRow("link to a restored placement") << QStringLiteral("file") << true;
        QTest::newRow("link to a FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a folder") << QStringLiteral("folder") << false;
        QTest::newRow("link to nothing") << QStringLiteral("dangling") << false;
    }
    void placementFileIsWrittenOnlyByTheUserAndOnlyToAFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, victimIsFile);
        TempHome home;
        const QByteArray placed = "{ \"widget\": \"small\", \"x\": 40, \"y\": 60 }\n";
        const QString victim = home.filePath(QStringLiteral("victim"));
        if (victimIsFile)
            home.writeFile(QStringLiteral("victim"), placed);
        else
            QVERIFY(makeHostile(victim, kind));
        QVERIFY(QDir().mkpath(WidgetPlacements::folder()));
        const QString path = WidgetPlacements::filePath(QStringLiteral("desk"));
        QVERIFY(QFile::link(victim, path));

        WidgetHost host(channel(home), &TestWidgetHost::now);
        WidgetWindow* w = host.open(QStringLiteral("small"), QStringLiteral("desk"));
        QVERIFY(w);
        if (victimIsFile)
            QCOMPARE(w->pos(), QPoint(40, 60));
        if (victimIsFile)
            QCOMPARE(home.readFile(QStringLiteral("victim")), placed);
        w->move(140, 160);
        w->close();
        QVERIFY(QFileInfo(path).isSymLink());
        if (victimIsFile) {
            QCOMPARE(WidgetPlacements::load(QStringLiteral("desk"))->position, QPoint(140, 160));
        } else {
            QCOMPARE(QFileInfo(victim).isDir(), kind == QLatin1String("folder"));
            QVERIFY(!QFileInfo(victim).isFile());
        }
    }

    void aFifoAsThePlacementFileDoesNotBlock()
    {
        TempHome home;
        QVERIFY(makeHostile(WidgetPlacements::filePath(QStringLiteral("desk")), QStringLiteral("fifo")));
        QVERIFY(!WidgetPlacements::load(QStringLiteral("desk")));
        WidgetHost host(channel(home), &TestWidgetHost::now);
        QCOMPARE(host.restore(), 0);
        QVERIFY(host.open(QStringLiteral("small"), QStringLiteral("desk")));
    }

    void offScreenPositionIsPulledBack()
    {
        TempHome home;
        QVERIFY(
            WidgetPlacements::save(QStringLiteral("far"), {QStringLiteral("ring"), QPoint(50000, -9000)}));
        WidgetHost host(channel(home), &TestWidgetHost::now);
        WidgetWindow* w = host.open(QStringLiteral("ring"), QStringLiteral("far"));
        QVERIFY(w);
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(w->geometry()));
    }

    void newWidgetGoesTopRight()
    {
        TempHome home;
        WidgetHost host(channel(home), &TestWidgetHost::now);
        WidgetWindow* w = host.open(QStringLiteral("large"));
        QVERIFY(w);
        QCOMPARE(w->id(), QStringLiteral("large"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(w->geometry().right() > screen.center().x());
        QVERIFY(w->geometry().top() < screen.center().y());
        // A second of the same kind gets an id of its own.
        WidgetWindow* second = host.open(QStringLiteral("large"));
        QVERIFY(second);
        QCOMPARE(second->id(), QStringLiteral("large-2"));
    }

    // New widgets fill the screen from the top-right corner without covering one another.
    void newWidgetsCoverNoOther()
    {
        TempHome home;
        WidgetHost host(channel(home), &TestWidgetHost::now);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QList<QRect> placed;
        for (const char* kind : {"large", "medium", "small", "ring", "medium"}) {
            WidgetWindow* w = host.open(QString::fromLatin1(kind));
            QVERIFY(w);
            const QRect frame = w->frameGeometry();
            QVERIFY2(screen.contains(frame), kind);
            for (const QRect& other : std::as_const(placed))
                QVERIFY2(!other.intersects(frame), kind);
            placed << frame;
        }
        // The first takes the top-right corner.
        QVERIFY(placed[0].right() > screen.right() - 40);
        QVERIFY(placed[0].top() < screen.top() + 40);
    }

    void defaultPositionFindsAFreePlace()
    {
        const QRect screen(0, 0, 1280, 800);
        const QSize size(170, 170);
        QCOMPARE(WidgetWindow::defaultPosition(screen, size, {}), QPoint(1280 - 24 - 170, 24));
        const QRect first(QPoint(1280 - 24 - 170, 24), size);
        const QPoint second = WidgetWindow::defaultPosition(screen, size, {first});
        QCOMPARE(second, QPoint(first.left(), first.bottom() + 1 + 12));
        // A full screen: back to the corner rather than off it.
        QList<QRect> everywhere{screen};
        QCOMPARE(WidgetWindow::defaultPosition(screen, size, everywhere), QPoint(1280 - 24 - 170, 24));
    }

    // Without compositing the rounded corners are cut out by a mask; with it there is none.
    void shapeMaskOnlyWithoutCompositing()
    {
        TempHome home;
        WidgetHost host(channel(home), &TestWidgetHost::now);
        WidgetWindow* w = host.open(QStringLiteral("medium"), QStringLiteral("m1"));
        QVERIFY(w);
        w->setCompositing(false);
        QVERIFY(w->usesShapeMask());
        const QRegion shape = w->mask();
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(!shape.contains(QPoint(w->width() - 1, w->height() - 1)));
        QVERIFY(shape.contains(QPoint(w->width() / 2, 0)));
        QVERIFY(shape.contains(QPoint(0, w->height() / 2)));
        QVERIFY(shape.contains(w->rect().center()));
        w->setCompositing(true);
        QVERIFY(!w->usesShapeMask());
    }

    // Each preview is a card: its surface stands apart from the gallery's grey, with an outline.
    // The gallery lists four widgets: no two may share a name or a description.
    void galleryNamesAreDistinct()
    {
        const GalleryTexts texts = galleryTexts(QStringLiteral("widget-gallery-en"));
        QCOMPARE(texts.names.size(), 4);
        QCOMPARE(texts.descriptions.size(), 4);
        QCOMPARE(QSet<QString>(texts.names.begin(), texts.names.end()).size(), 4);
        QCOMPARE(QSet<QString>(texts.descriptions.begin(), texts.descriptions.end()).size(), 4);
        QCOMPARE(texts.names, (QStringList{"Vondrel (small)", "Vondrel (medium)", "Vondrel (large)", "Vondrel Rings"}));
    }

    void galleryPreviewsAreCards()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        widgetData({widgetAccount(QStringLiteral("Desk"), true)}).save(c);
        WidgetHost host(c, &TestWidgetHost::now);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        WidgetGallery* gallery = host.showGallery();
        gallery->setPalette(palette);
        QVERIFY(QTest::qWaitForWindowExposed(gallery));
        const QList<WidgetPreview*> previews = gallery->findChildren<WidgetPreview*>();
        QVERIFY(!previews.isEmpty());
        const QImage shot = gallery->grab().toImage();
        const QString dir = qEnvironmentVariable("VONDREL_TEST_SHOTS");
        if (!dir.isEmpty())
            shot.save(dir + QStringLiteral("/widget-gallery.png"));
        const qreal dpr = shot.devicePixelRatio();
        for (WidgetPreview* preview : previews) {
            if (!preview->isVisible() || preview->visibleRegion().isEmpty())
                continue;
            const QImage card = preview->grab().toImage();
            // Inside the card, near its top edge and away from any text: the card surface.
            const QColor surface = card.pixelColor(int(card.width() / 2), int(3 * dpr));
            QVERIFY2(sameColor(surface, Qt::white, 3), qPrintable(surface.name()));
            // The outline at the middle of the left edge stands out from the surface and the window.
            const QColor edge = card.pixelColor(0, card.height() / 2);
            QVERIFY2(!sameColor(edge, Qt::white, 20) && !sameColor(edge, QColor(0xEC, 0xEC, 0xEC), 20),
                     qPrintable(edge.name()));
        }
    }

    void idsAndLocks()
    {
        TempHome home;
        WidgetHost host(channel(home), &TestWidgetHost::now);
        for (const char* bad : {"../x", "a/b", "", "x y", ".hidden"})
            QVERIFY2(!host.open(QStringLiteral("small"), QString::fromLatin1(bad)) ||
                         QByteArray(bad).isEmpty(),
                     bad);
        QVERIFY(WidgetPlacements::filePath(QStringLiteral("../x")).isEmpty());
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("x.json"))));
        QVERIFY(!host.open(QStringLiteral("tiny"), QStringLiteral("ok")));

        // One id, one window: a second host cannot show it while the first does.
        WidgetWindow* w = host.open(QStringLiteral("small"), QStringLiteral("same"));
        QVERIFY(w);
        WidgetHost other(channel(home), &TestWidgetHost::now);
        QVERIFY(!other.open(QStringLiteral("small"), QStringLiteral("same")));
        w->close();
        QVERIFY(other.open(QStringLiteral("small"), QStringLiteral("same")));
    }

    // A widget whose lock cannot be taken for another reason than a live host holding it is
    // not taken for shown: the host says why, naming the folder, and so does the gallery, in
    // the app's language. Both ways work as root too: no mode bits are relied on.
    void aFolderThatCannotBeWrittenIsSaid_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("galleryText");
        QTest::newRow("its parent is a file, en")
            << "parent is a file"
            << "en"
            << "The widget cannot be added: the folder %1 cannot be written (";
        QTest::newRow("a folder where the lock goes, de")
            << "lock is a folder"
            << "de"
            << "Das Widget kann nicht hinzugefügt werden: In den Ordner %1 kann";
        QTest::newRow("a folder where the lock goes, ja")
            << "lock is a folder"
            << "ja"
            << "ウィジェットを追加できません：フォルダ %1 に書き込めません（";
    }
    void aFolderThatCannotBeWrittenIsSaid()
    {
        QFETCH(QString, way);
        QFETCH(QString, language);
        QFETCH(QString, galleryText);
        TempHome home;
        const QString folder = WidgetPlacements::folder();
        if (way == QLatin1String("parent is a file"))
            home.writeFile(QStringLiteral(".local/state/Kestrovane"), "not a folder\n");
        else
            QVERIFY(QDir().mkpath(WidgetPlacements::lockPath(QStringLiteral("small"))));
        widgetData({widgetAccount(QStringLiteral("Desk"), true)}).save(channel(home));
        WidgetText::setLanguage(language);
        const auto restore = qScopeGuard([] { WidgetText::setLanguage({}); });

        WidgetHost host(channel(home), &TestWidgetHost::now);
        QVERIFY(!host.open(QStringLiteral("small"), QStringLiteral("small")));
        QVERIFY2(host.failure().contains(folder), qPrintable(host.failure()));
        const QString reason = way == QLatin1String("parent is a file")
                                   ? QString::fromLocal8Bit(std::strerror(ENOTDIR))
                                   : QString::fromLocal8Bit(std::strerror(EISDIR));
        QVERIFY2(host.failure().contains(reason), qPrintable(host.failure()));

        WidgetGallery* gallery = host.showGallery();
        auto* problem = gallery->findChild<QLabel*>(QStringLiteral("problem"));
        QVERIFY(problem);
        QVERIFY(problem->isHidden());
        gallery->findChild<QPushButton*>(QStringLiteral("add-small"))->click();
        QVERIFY(host.windows().isEmpty());
        QVERIFY(!problem->isHidden());
        QVERIFY2(problem->text().startsWith(galleryText.arg(folder)), qPrintable(problem->text()));
        QVERIFY(problem->text().contains(reason));
        saveRendering(gallery->grab().toImage(), QStringLiteral("widget-gallery-unwritable-") + language);
    }

    // What a host killed while it wrote a placement left goes at the next start, unless a
    // live host shows that widget (it may be writing right now); links are left alone.
    void startSweepsTheTemporariesOfPlacements()
    {
        TempHome home;
        QVERIFY(QDir().mkpath(WidgetPlacements::folder()));
        const QString tmp = QStringLiteral(".%1.json.kestrovane-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
        const auto at = [&](const QString& id) {
            return WidgetPlacements::folder() + QLatin1Char('/') + tmp.arg(id);
        };
        QFile(at(QStringLiteral("left"))).open(QIODevice::WriteOnly);
        QFile(at(QStringLiteral("shown"))).open(QIODevice::WriteOnly);
        const QString victim = home.writeFile(QStringLiteral("victim"), "kept\n");
        QVERIFY(QFile::link(victim, at(QStringLiteral("link"))));
        WidgetHost other(channel(home), &TestWidgetHost::now);
        QVERIFY(other.open(QStringLiteral("small"), QStringLiteral("shown")));

        QCOMPARE(WidgetHost::sweepTemporaries(), 1);
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("left"))));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("shown"))));
        QVERIFY(QFileInfo(at(QStringLiteral("link"))).isSymLink());
        QCOMPARE(home.readFile(QStringLiteral("victim")), QByteArray("kept\n"));
        // Nothing of the sweep's own stays behind.
        QVERIFY(!QFileInfo::exists(WidgetPlacements::lockPath(QStringLiteral("left"))));
    }

    void removeWidgetForgetsIt()
    {
        TempHome home;
        const WidgetChannel c = channel(home);
        {
            WidgetHost host(c, &TestWidgetHost::now);
            QVERIFY(host.open(QStringLiteral("small"), QStringLiteral("keep")));
            WidgetWindow* gone = host.open(QStringLiteral("ring"), QStringLiteral("gone"));
            QVERIFY(gone);
            QSignalSpy allClosed(&host, &WidgetHost::allClosed);
            const QList<QAction*> actions = gone->contextMenu()->actions();
            QCOMPARE(actions.size(), 1);
            QCOMPARE(actions[0]->text(), QStringLiteral("Remove Widget"));
            actions[0]->trigger();
            QVERIFY(!WidgetPlacements::load(QStringLiteral("gone")));
            QTest::qWait(50);
            QCOMPARE(allClosed.size(), 0); // "keep" is still open
        }
        QCOMPARE(WidgetPlacements::remembered(), QStringList{QStringLiteral("keep")});
    }

    void closingTheGalleryLastEndsTheHost()
    {
        TempHome home;
        WidgetHost host(channel(home), &TestWidgetHost::now);
        QSignalSpy allClosed(&host, &WidgetHost::allClosed);
        WidgetGallery* gallery = host.showGallery();
        QVERIFY(gallery);
        gallery->close();
        QTRY_COMPARE(allClosed.size(), 1);
    }

    void lastWindowClosedEndsTheHost()
    {
        TempHome home;
        WidgetHost host(channel(home), &TestWidgetHost::now);
        QSignalSpy allClosed(&host, &WidgetHost::allClosed);
        WidgetWindow* w = host.open(QStringLiteral("small"));
        QVERIFY(w);
        w->removeWidget();
        QTRY_COMPARE(allClosed.size(), 1);
    }
};

QTEST_MAIN(TestWidgetHost)
#include "TestWidgetHost.moc"
