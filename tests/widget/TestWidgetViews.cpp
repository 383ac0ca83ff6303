/*
 * Renders each widget variant through the renderWidget fixture and inspects what was drawn. It
 * checks the ordered texts, the colour role of each text and symbol, their rectangles, and pixels
 * of the resulting image. Geometry checks take a text's rectangle plus fixed content offsets to
 * locate bars and ring arcs. They then compare probed pixels with the colour a WidgetCanvas
 * resolves for a role. Cases cover the empty state, the sample data, errors, long names and
 * messages, many accounts on the large widget, and usage values that are missing, negative or over
 * 100.
 */
#include "widget/KestrovaneEntry.h"
#include "widget/WidgetCanvas.h"

#include "WidgetFixtures.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <cmath>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Sample data stamped one hour and five minutes before the fixed test time.
WidgetData sample()
{
    return KestrovaneEntry::sampleData(kWidgetNow.addSecs(-3600 - 5 * 60));
}

// Resolves a role the same way the widgets do, through a WidgetCanvas on the application palette.
// The 1×1 image only gives the painter a device to open.
QColor roleColor(WidgetColor role)
{
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter p(&scratch);
    return WidgetCanvas(p, QApplication::palette()).color(role);
}

} // namespace

class TestWidgetViews : public QObject {
    Q_OBJECT

private slots:
    void emptyStateInEveryWidget_data()
    {
        QTest::addColumn<QString>("widget");
        for (const char* w : {"small", "medium", "large", "ring"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void emptyStateInEveryWidget()
    {
        QFETCH(QString, widget);
        // No data at all, as opposed to data with no accounts, gives the two-line invitation and
        // the symbol in every variant.
        const RenderedWidget r = renderWidget(widget, std::nullopt, QStringLiteral("empty"));
        QCOMPARE(r.texts(), (QStringList{QStringLiteral("Open Vondrel"), QStringLiteral("to load data")}));
        QVERIFY(r.hasSymbol(QStringLiteral("brain.head.profile")));
        QCOMPARE(r.text(QStringLiteral("Open Vondrel"))->role, WidgetColor::Secondary);
        QCOMPARE(r.text(QStringLiteral("to load data"))->role, WidgetColor::Tertiary);
        // The image must have exactly the variant's own size.
        QCOMPARE(r.image.size(), WidgetVariant::fromName(widget)->size());
    }

    void sampleInSmall()
    {
        const RenderedWidget r = renderWidget(QStringLiteral("small"), sample(), QStringLiteral("sample"));
        // The small widget draws, in order: plan, name, two labelled percentages, and the cost
        // footer.
        QCOMPARE(r.texts(),
                 (QStringList{"Pro", "My Org", "Session", "42%", "Weekly", "28%", "$3.45", "today"}));
        QCOMPARE(r.text(QStringLiteral("42%"))->role, WidgetColor::Green);
        QCOMPARE(r.text(QStringLiteral("$3.45"))->role, WidgetColor::Green);
        QCOMPARE(r.text(QStringLiteral("today"))->role, WidgetColor::Tertiary);

        // The session bar ends at 42 % of the content width.
        const QRectF label = r.text(QStringLiteral("Session"))->rect;
        // The y adds fixed offsets below the Session label to land inside the bar's row.
        const qreal barY = label.bottom() + 3 + 2.5;
        // The bar's track starts at x 14 and is 142 px wide (up to 156). At 42% the fill ends at
        // 14 + 59.64 = 73.64.
        const qreal end = 14 + 142 * 0.42;
        const QColor green = roleColor(WidgetColor::Green);
        // Probes sit a few pixels inside the track's ends and on either side of the fill's edge,
        // so they test fill rather than an antialiased border.
        QVERIFY(sameColor(r.pixel(14 + 3, barY), green));
        QVERIFY(sameColor(r.pixel(end - 2, barY), green));
        QVERIFY(!sameColor(r.pixel(end + 2, barY), green));
        QVERIFY(!sameColor(r.pixel(156 - 3, barY), green));
    }

    void smallEdgeCases()
    {
        WidgetAccountData broken = widgetAccount(QStringLiteral("Broken"), true, 50, 50);
        // An error replaces the usage rows, even though the account has 50% values.
        broken.hasError = true;
        RenderedWidget r =
            renderWidget(QStringLiteral("small"), widgetData({broken}), QStringLiteral("error"));
        QVERIFY(r.text(QStringLiteral("Error")));
        QVERIFY(r.hasSymbol(QStringLiteral("exclamationmark.triangle")));
        QVERIFY(!r.text(QStringLiteral("Session")));
        QVERIFY(r.text(QStringLiteral("$3.45"))); // the footer stays

        broken.errorMessage =
            QStringLiteral("The usage request was refused because the login expired long ago and "
                           "must be renewed before anything else can be shown here");
        r = renderWidget(QStringLiteral("small"), widgetData({broken}), QStringLiteral("error-long"));
        const auto message =
            std::find_if(r.recording.texts.cbegin(), r.recording.texts.cend(),
                         [](const CanvasText& t) { return t.source.startsWith(QLatin1String("The")); });
        QVERIFY(message != r.recording.texts.cend());
        // A long message wraps and is cut with an ellipsis (U+2026).
        QCOMPARE(message->text.count(QLatin1Char('\n')), 1); // two lines at most
        QVERIFY(message->text.endsWith(QChar(0x2026)));

        r = renderWidget(QStringLiteral("small"), widgetData({}), QStringLiteral("no-accounts"));
        // With an empty account list, neither the header nor the cost footer is drawn.
        QCOMPARE(r.texts(), (QStringList{"Vondrel", "No accounts"}));

        // A missing session value is shown as 0% in green; 95 weekly is Critical and so red.
        const WidgetAccountData partial = widgetAccount(QStringLiteral("Part"), false, std::nullopt, 95);
        r = renderWidget(QStringLiteral("small"), widgetData({partial}));
        // Index 0 is the account name, so the four usage texts follow it.
        QCOMPARE(r.texts().mid(1, 4), (QStringList{"Session", "0%", "Weekly", "95%"}));
        QCOMPARE(r.text(QStringLiteral("0%"))->role, WidgetColor::Green);
        QCOMPARE(r.text(QStringLiteral("95%"))->role, WidgetColor::Red);

        WidgetData cheap = widgetData({partial});
        cheap.todayCost = 0.0123;
        // A cost under one dollar keeps four decimals in the footer.
        QVERIFY(renderWidget(QStringLiteral("small"), cheap).text(QStringLiteral("$0.0123")));
    }

    void longNamesAreCutToOneLine_data()
    {
        QTest::addColumn<QString>("widget");
        for (const char* w : {"small", "medium", "large", "ring"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void longNamesAreCutToOneLine()
    {
        QFETCH(QString, widget);
        const QString name = QStringLiteral("An account name far too long for any widget header to hold");
        WidgetAccountData a = widgetAccount(name, true);
        a.subscriptionType = QStringLiteral("Max");
        const RenderedWidget r = renderWidget(widget, widgetData({a}), QStringLiteral("long-name"));
        // The match uses the source text, because the drawn text is the shortened one.
        const auto shown = std::find_if(r.recording.texts.cbegin(), r.recording.texts.cend(),
                                        [&](const CanvasText& t) { return t.source == name; });
        QVERIFY(shown != r.recording.texts.cend());
        QVERIFY(!shown->text.contains(QLatin1Char('\n')));
        QVERIFY(shown->text.endsWith(QChar(0x2026)));
        // The plan stays visible beside it, never under it.
        const auto plan = r.text(QStringLiteral("Max"));
        QVERIFY(plan);
        // The name is cut short enough that the plan still fits on the same line.
        QVERIFY(!plan->rect.intersects(shown->rect));
    }

    void mediumShowsTheActiveAccountAndStatistics()
    {
        // 95 is Critical (red); 61.5 is High (orange) and its text drops the fraction.
        WidgetAccountData second = widgetAccount(QStringLiteral("Second"), true, 95, 61.5);
        second.subscriptionType = QStringLiteral("Max");
        second.sessionResetTime = QStringLiteral("2 hr 15 min");
        WidgetData data = widgetData({widgetAccount(QStringLiteral("First")), second});
        data.linesWritten = 12345;
        data.todayCost = 0.5;
        const RenderedWidget r = renderWidget(QStringLiteral("medium"), data, QStringLiteral("two-accounts"));
        // Only the active account is shown; the inactive first one is not drawn at all.
        QVERIFY(r.text(QStringLiteral("Second")));
        QVERIFY(!r.text(QStringLiteral("First")));
        QVERIFY(r.text(QStringLiteral("Max")));
        QCOMPARE(r.text(QStringLiteral("5 min"))->role, WidgetColor::Tertiary);
        QCOMPARE(r.text(QStringLiteral("95%"))->role, WidgetColor::Red);
        QCOMPARE(r.text(QStringLiteral("61%"))->role, WidgetColor::Orange);
        QCOMPARE(r.text(QStringLiteral("2 hr 15 min"))->role, WidgetColor::Tertiary);
        QCOMPARE(r.text(QStringLiteral("$0.5000"))->role, WidgetColor::Green);
        QVERIFY(r.text(QStringLiteral("12345")));
        for (const char* label : {"Cost", "Turns", "Active", "Lines"})
            QVERIFY2(r.text(QString::fromLatin1(label)), label);
        // With no extra-usage information, the row is left out entirely.
        QVERIFY(!r.text(QStringLiteral("Extra usage"))); // absent: no row

        // The weekly bar is filled to 61.5 % of the column, not 61 %.
        const QRectF weekly = r.text(QStringLiteral("Weekly"))->rect;
        // Two columns share 336 − 25 = 311 px, so each is 155.5 px wide. 61.5% of that is 95.63,
        // and the fill ends near x 109.63. The probes sit 1.5 px inside and 2 px outside that
        // point.
        const qreal column = (336 - 25) / 2.0;
        const qreal barY = weekly.bottom() + 3 + 2.5;
        const QColor orange = roleColor(WidgetColor::Orange);
        QVERIFY(sameColor(r.pixel(14 + column * 0.615 - 1.5, barY), orange));
        QVERIFY(!sameColor(r.pixel(14 + column * 0.615 + 2, barY), orange));
    }

    void mediumExtraUsageAndErrors()
    {
        WidgetAccountData a = widgetAccount(QStringLiteral("A"), true);
        a.extraUsageEnabled = false;
        RenderedWidget r =
            renderWidget(QStringLiteral("medium"), widgetData({a}), QStringLiteral("extra-off"));
        // Extra usage switched off shows a slashed bolt and a gray "Off", but the usage rows stay.
        QVERIFY(r.hasSymbol(QStringLiteral("bolt.slash")));
        QCOMPARE(r.text(QStringLiteral("Off"))->role, WidgetColor::Gray);
        QCOMPARE(r.text(QStringLiteral("Extra usage"))->role, WidgetColor::Secondary);
        QVERIFY(!r.text(QStringLiteral("Session"))->text.isEmpty());

        a.extraUsageEnabled = true;
        r = renderWidget(QStringLiteral("medium"), widgetData({a}));
        QVERIFY(r.hasSymbol(QStringLiteral("bolt.fill")));
        // Switched on, it shows a filled bolt and an orange "On".
        QCOMPARE(r.text(QStringLiteral("On"))->role, WidgetColor::Orange);

        a.hasError = true;
        a.errorMessage = QStringLiteral("Rate limited");
        r = renderWidget(QStringLiteral("medium"), widgetData({a}), QStringLiteral("error"));
        // An error replaces every usage and extra-usage row with its message, while the statistics
        // below remain.
        QVERIFY(r.text(QStringLiteral("Rate limited")));
        for (const char* gone : {"Session", "Weekly", "Extra usage", "On"})
            QVERIFY2(!r.text(QString::fromLatin1(gone)), gone);
        QVERIFY(r.text(QStringLiteral("Lines")));

        r = renderWidget(QStringLiteral("medium"), widgetData({}), QStringLiteral("no-accounts"));
        // Without accounts, the age text comes first and the statistics still follow.
        QCOMPARE(r.texts().first(), QStringLiteral("5 min"));
        for (const char* label : {"Cost", "Turns", "Active", "Lines"})
            QVERIFY2(r.text(QString::fromLatin1(label)), label);
        QVERIFY(!r.text(QStringLiteral("Session")));
    }

    void largeCardsAndModels()
    {
        WidgetAccountData broken = widgetAccount(QStringLiteral("Three"));
        broken.hasError = true;
        WidgetData data = widgetData(
            {widgetAccount(QStringLiteral("One")), widgetAccount(QStringLiteral("Two"), true, 72.8), broken});
        data.modelUsage = KestrovaneEntry::sampleData(kWidgetNow).modelUsage;
        data.todayCost = 0.0123;
        RenderedWidget r = renderWidget(QStringLiteral("large"), data, QStringLiteral("three-accounts"));
        // Cards follow the order of the account list.
        QVERIFY(r.text(QStringLiteral("One"))->rect.top() < r.text(QStringLiteral("Two"))->rect.top());
        QVERIFY(r.text(QStringLiteral("Two"))->rect.top() < r.text(QStringLiteral("Three"))->rect.top());
        QCOMPARE(r.texts().count(QStringLiteral("ACTIVE")), 1);
        // Exactly one card is marked ACTIVE, the second one, which lies above the broken third.
        QVERIFY(r.text(QStringLiteral("ACTIVE"))->rect.top() < r.text(QStringLiteral("Three"))->rect.top());
        QCOMPARE(r.text(QStringLiteral("72%"))->role, WidgetColor::Orange);
        QCOMPARE(r.text(QStringLiteral("$0.0123"))->role, WidgetColor::Green);
        QVERIFY(r.text(QStringLiteral("Error")));
        // The broken card shows Error instead of its bars, so only two Session labels remain.
        QCOMPARE(r.texts().count(QStringLiteral("Session")), 2); // not on the broken card
        for (const char* count : {"18", "12", "5", "1"})
            QVERIFY2(r.text(QString::fromLatin1(count)), count);
        // No reset text appears on these cards.
        QVERIFY(!r.texts().contains(QStringLiteral("2 hr 15 min")));

        // Models present only under other names: four zeros, faded.
        data.modelUsage = {{QStringLiteral("Other"), 3}};
        r = renderWidget(QStringLiteral("large"), data);
        // All four model rows are still drawn, each with 0 in the faintest role; unknown model
        // names add no rows.
        QCOMPARE(r.texts().count(QStringLiteral("0")), 4);
        QCOMPARE(r.text(QStringLiteral("0"))->role, WidgetColor::Quaternary);

        data.modelUsage.clear();
        data.accounts.clear();
        r = renderWidget(QStringLiteral("large"), data, QStringLiteral("empty-lists"));
        QVERIFY(!r.text(QStringLiteral("Fable")));
        // With neither models nor accounts, only the header and the statistics remain, in this
        // order.
        QCOMPARE(r.texts(), (QStringList{"5 min", "Vondrel", "18", "Turns", "1h 30m", "Active", "326",
                                         "Lines", "$0.0123", "Cost"}));
    }

    // Every account gets a card, the active one too when it is last; the cards share the room
    // below the statistics and never overlap; when the share is too small for two bar rows
    // they take the one-line form (name, plan, two short bars).
    void largeCardsShareTheRoom_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("compact");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("3") << 3 << false;
        QTest::newRow("4") << 4 << true;
        QTest::newRow("8") << 8 << true;
        QTest::newRow("12") << 12 << true;
    }
    // Each account is last-active in turn with 10% steps of usage, and every card carries the
    // "Max" plan.
    void largeCardsShareTheRoom()
    {
        QFETCH(int, count);
        QFETCH(bool, compact);
        QList<WidgetAccountData> accounts;
        for (int i = 1; i <= count; ++i) {
            WidgetAccountData a = widgetAccount(QStringLiteral("Account %1").arg(i), i == count, 10.0 * i);
            a.subscriptionType = QStringLiteral("Max");
            accounts << a;
        }
        WidgetData data = widgetData(accounts);
        data.modelUsage = KestrovaneEntry::sampleData(kWidgetNow).modelUsage;
        const RenderedWidget r =
            renderWidget(QStringLiteral("large"), data, QStringLiteral("cards-%1").arg(count));
        const qreal statsBottom = r.text(QStringLiteral("Fable"))->rect.bottom();
        // The height is in device-independent pixels, matching the text rectangles.
        const qreal height = r.image.height() / r.image.devicePixelRatio();
        QList<QRectF> names;
        for (int i = 1; i <= count; ++i) {
            const auto t = r.text(QStringLiteral("Account %1").arg(i));
            QVERIFY2(t, qPrintable(QStringLiteral("Account %1 missing").arg(i)));
            QVERIFY2(t->rect.top() > statsBottom, qPrintable(t->text));
            // Every name lies below the statistics and more than 8 px above the bottom edge.
            QVERIFY2(t->rect.bottom() < height - 8, qPrintable(t->text));
            names << t->rect;
        }
        for (int i = 1; i < names.size(); ++i)
            QVERIFY(names[i].top() >= names[i - 1].bottom());
        // Full cards label their bars; the one-line form has only the bars.
        QCOMPARE(r.texts().count(QStringLiteral("Session")), compact ? 0 : count);
        QCOMPARE(r.texts().count(QStringLiteral("Max")), count);
        // The active (last) card is marked: ACTIVE in full form, the brand mark in either.
        QCOMPARE(r.texts().count(QStringLiteral("ACTIVE")), compact ? 0 : 1);
        const QRectF last = names.last();
        const bool brandMarkOnLast =
            std::any_of(r.recording.symbols.cbegin(), r.recording.symbols.cend(), [&](const CanvasSymbol& s) {
                // The brand symbol counts as being on the last card when its centre is within 8 px
                // vertically of that card's name.
                return s.role == WidgetColor::Brand && std::abs(s.rect.center().y() - last.center().y()) < 8;
            });
        QVERIFY(brandMarkOnLast);
    }

    // On the one-line cards an error's message is shown, not cut to its first letters.
    void largeCompactCardShowsTheWholeError_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("withPlan");
        QTest::newRow("expired, plan") << QStringLiteral("Session expired — re-login") << true;
        QTest::newRow("network, no plan") << QStringLiteral("The request timed out.") << false;
    }
    void largeCompactCardShowsTheWholeError()
    {
        QFETCH(QString, message);
        QFETCH(bool, withPlan);
        QList<WidgetAccountData> accounts;
        for (int i = 1; i <= 8; ++i) {
            // The first account is active. The fourth, amid eight compact cards, carries the
            // error.
            WidgetAccountData a = widgetAccount(QStringLiteral("Account %1").arg(i), i == 1, 10.0 * i);
            if (withPlan)
                a.subscriptionType = QStringLiteral("Max");
            accounts << a;
        }
        accounts[3].hasError = true;
        accounts[3].errorMessage = message;
        const RenderedWidget r = renderWidget(QStringLiteral("large"), widgetData(accounts),
                                              withPlan ? QStringLiteral("cards-8-error") : QString());
        const auto shown = r.text(message);
        QVERIFY2(shown, qPrintable(r.texts().join(QLatin1Char('|'))));
        const auto name = r.text(QStringLiteral("Account 4"));
        QVERIFY(name);
        // The message stands to the right of the name on the same line.
        QVERIFY(shown->rect.left() >= name->rect.right());
        // Without a plan, no "Max" text is drawn, so the message has more room.
        QCOMPARE(r.texts().count(QStringLiteral("Max")), withPlan ? 8 : 0);
    }

    void ringSampleAndArcs()
    {
        const RenderedWidget r = renderWidget(QStringLiteral("ring"), sample(), QStringLiteral("sample"));
        // The ring widget draws each percentage above its label and reset text, session first and
        // then weekly.
        QCOMPARE(r.texts(), (QStringList{"Pro", "My Org", "42%", "Session", "2 hr 15 min", "28%", "Weekly",
                                         "in 3 days"}));
        QCOMPARE(r.text(QStringLiteral("in 3 days"))->role, WidgetColor::Tertiary);
    }

    void ringArcProbes_data()
    {
        QTest::addColumn<std::optional<double>>("u");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("color");
        QTest::addColumn<QList<int>>("filledDegrees");
        QTest::addColumn<QList<int>>("emptyDegrees");
        // Angles run clockwise from the top: 25% fills 0 to 90 degrees, so 15, 45 and 75 must be
        // coloured and 120 onward must not.
        QTest::newRow("25") << std::optional<double>(25) << "25%" << int(WidgetColor::Green)
                            << QList<int>{15, 45, 75} << QList<int>{120, 180, 270, 340};
        // 100 and 130 both fill the whole circle in red; anything over 100 is clamped.
        QTest::newRow("100") << std::optional<double>(100) << "100%" << int(WidgetColor::Red)
                             << QList<int>{15, 120, 240, 340} << QList<int>{};
        QTest::newRow("130") << std::optional<double>(130) << "130%" << int(WidgetColor::Red)
                             << QList<int>{15, 120, 240, 340} << QList<int>{};
        QTest::newRow("0") << std::optional<double>(0) << "0%" << int(WidgetColor::Green) << QList<int>{}
                           << QList<int>{15, 90, 180, 270};
        QTest::newRow("absent") << std::optional<double>() << "0%" << int(WidgetColor::Green) << QList<int>{}
                                << QList<int>{15, 90, 180, 270};
        // A negative value keeps its sign in the text but draws no arc.
        QTest::newRow("-10") << std::optional<double>(-10) << "-10%" << int(WidgetColor::Green)
                             << QList<int>{} << QList<int>{15, 90, 180, 270};
    }
    void ringArcProbes()
    {
        QFETCH(std::optional<double>, u);
        QFETCH(QString, text);
        QFETCH(int, color);
        QFETCH(QList<int>, filledDegrees);
        QFETCH(QList<int>, emptyDegrees);
        WidgetAccountData a = widgetAccount(QStringLiteral("A"), true, u, 50);
        const RenderedWidget r = renderWidget(QStringLiteral("ring"), widgetData({a}),
                                              QStringLiteral("ring-") + QString(QTest::currentDataTag()));
        const auto percent = r.text(text);
        QVERIFY(percent);
        // The percentage in the centre always uses the primary role; only the arc takes the level
        // colour.
        QCOMPARE(int(percent->role), int(WidgetColor::Primary));
        const QPointF centre = percent->rect.center();
        // The radius is the distance from the percentage's centre up to 4 px above the Session
        // label's top.
        const qreal radius = r.text(QStringLiteral("Session"))->rect.top() - 4 - centre.y() - 0;
        const qreal dial = radius; // the dial's top lies a radius above its centre
        const QColor accent = roleColor(WidgetColor(color));
        auto at = [&](int degrees) {
            const qreal rad = degrees * M_PI / 180;
            // sin gives the x offset and minus cos the y offset, so 0 degrees is straight up and
            // 90 is to the right.
            return r.pixel(centre.x() + dial * std::sin(rad), centre.y() - dial * std::cos(rad));
        };
        for (int d : filledDegrees)
            QVERIFY2(sameColor(at(d), accent), qPrintable(QStringLiteral("%1 degrees").arg(d)));
        for (int d : emptyDegrees)
            QVERIFY2(!sameColor(at(d), accent) && !sameColor(at(d), roleColor(WidgetColor::Orange)) &&
                         !sameColor(at(d), roleColor(WidgetColor::Red)),
                     qPrintable(QStringLiteral("%1 degrees").arg(d)));
    }

    void ringEdgeCases()
    {
        WidgetAccountData a = widgetAccount(QStringLiteral("A"), true);
        a.hasError = true;
        RenderedWidget r = renderWidget(QStringLiteral("ring"), widgetData({a}), QStringLiteral("error"));
        // An error shows only the name and the message.
        QCOMPARE(r.texts(), (QStringList{"A", "Error"}));
        QVERIFY(r.hasSymbol(QStringLiteral("exclamationmark.triangle")));
        a.errorMessage =
            QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen "
                           "fourteen fifteen sixteen seventeen eighteen nineteen twenty");
        r = renderWidget(QStringLiteral("ring"), widgetData({a}), QStringLiteral("error-long"));
        // A long message wraps and is cut after the third line.
        QCOMPARE(r.texts().at(1).count(QLatin1Char('\n')), 2); // three lines at most

        r = renderWidget(QStringLiteral("ring"), widgetData({}), QStringLiteral("no-accounts"));
        QCOMPARE(r.texts(), (QStringList{"Vondrel", "No accounts"}));

        // Without reset texts only the labels stand under the rings.
        r = renderWidget(QStringLiteral("ring"), widgetData({widgetAccount(QStringLiteral("B"))}));
        // Accounts without reset texts leave just the percentage and the label under each ring.
        QCOMPARE(r.texts(), (QStringList{"B", "10%", "Session", "20%", "Weekly"}));
    }
};

// roleColor reads QApplication::palette, so a full application object is needed.
QTEST_MAIN(TestWidgetViews)
#include "TestWidgetViews.moc"
