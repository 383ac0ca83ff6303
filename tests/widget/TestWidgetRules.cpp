/*
 * Table-driven checks of WidgetRules' formatting and classification functions. They cover which
 * account a widget shows, and how a usage value becomes a percent text, a level, a bar width and a
 * ring fraction. They also cover how costs, plain numbers and ages are written, and the brand
 * colour. Rows set inputs beside the exact expected output, including boundaries, absent values,
 * negatives, floating-point noise and very large values. The cost and number tests switch the
 * default locale to German, so the output must not pick up grouping or a decimal comma.
 */
#include "widget/WidgetRules.h"

#include <QLocale>
#include <QTest>

using namespace vondrel;

// Registered so these types can be used as QTest data columns.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(vondrel::UsageLevel)

class TestWidgetRules : public QObject {
    Q_OBJECT

private slots:
    void accountToShow_data()
    {
        QTest::addColumn<QList<bool>>("active");
        QTest::addColumn<int>("shown"); // -1: none
        QTest::newRow("empty") << QList<bool>{} << -1;
        // With no active account the first is shown; with several active, the first active one is
        // shown.
        QTest::newRow("none active: first") << QList<bool>{false, false} << 0;
        QTest::newRow("second and third active") << QList<bool>{false, true, true} << 1;
        QTest::newRow("only last active") << QList<bool>{false, false, true} << 2;
    }
    void accountToShow()
    {
        QFETCH(QList<bool>, active);
        QFETCH(int, shown);
        WidgetData data;
        for (int i = 0; i < active.size(); ++i) {
            WidgetAccountData a;
            a.displayName = QString::number(i);
            a.isActive = active[i];
            data.accounts << a;
        }
        // Empty data gives no account at all.
        const auto account = WidgetRules::activeAccount(data);
        QCOMPARE(account.has_value(), shown >= 0);
        if (account)
            QCOMPARE(account->displayName, QString::number(shown));
    }

    void percentAndLevel_data()
    {
        QTest::addColumn<std::optional<double>>("u");
        QTest::addColumn<QString>("text");
        QTest::addColumn<UsageLevel>("level");
        QTest::addColumn<double>("barFill"); // of a 200 px track
        // Rows fix the level thresholds: below 60 is Low, 60 up to below 90 is High, and 90 or
        // more is Critical. The fraction is dropped (59.99 gives 59%, 89.9 gives 89%). The bar
        // fills u% of 200 px, for example 59.99 gives 119.98.
        QTest::newRow("59.99") << std::optional<double>(59.99) << "59%" << UsageLevel::Low << 119.98;
        QTest::newRow("60") << std::optional<double>(60) << "60%" << UsageLevel::High << 120.0;
        QTest::newRow("89.9") << std::optional<double>(89.9) << "89%" << UsageLevel::High << 179.8;
        // A value just under 20 from floating-point error is shown as 20%, not 19%.
        QTest::newRow("noise under 20")
            << std::optional<double>(19.999999999999996) << "20%" << UsageLevel::Low << 40.0;
        QTest::newRow("90") << std::optional<double>(90) << "90%" << UsageLevel::Critical << 180.0;
        QTest::newRow("absent") << std::optional<double>() << "0%" << UsageLevel::Low << 0.0;
        // Over 100 the text keeps the real value, but the bar stops at the full 200 px; negatives
        // give an empty bar.
        QTest::newRow("150") << std::optional<double>(150) << "150%" << UsageLevel::Critical << 200.0;
        QTest::newRow("-5") << std::optional<double>(-5) << "-5%" << UsageLevel::Low << 0.0;
        // -0.5 is shown as 0%, with no minus sign, while -5 keeps its sign.
        QTest::newRow("-0.5") << std::optional<double>(-0.5) << "0%" << UsageLevel::Low << 0.0;
        // Huge values are written in fixed notation, never with an exponent.
        QTest::newRow("1e300") << std::optional<double>(1e300)
                               << QString::number(1e300, 'f', 0) + QLatin1Char('%') << UsageLevel::Critical
                               << 200.0;
    }
    void percentAndLevel()
    {
        QFETCH(std::optional<double>, u);
        QFETCH(QString, text);
        QFETCH(UsageLevel, level);
        QFETCH(double, barFill);
        QCOMPARE(WidgetRules::percentText(u), text);
        QCOMPARE(WidgetRules::usageLevel(u), level);
        QCOMPARE(WidgetRules::barFillWidth(u, 200), barFill);
    }

    void hugePercentIsItsWholePart()
    {
        const QString text = WidgetRules::percentText(1e300);
        // Only the first ten characters are checked, because the double nearest 1e300 is not
        // exactly a power of ten.
        QVERIFY(text.startsWith(QLatin1String("1000000000")));
        QCOMPARE(text.size(), 302); // 301 digits and the sign
    }

    void cost_data()
    {
        QTest::addColumn<double>("dollars");
        QTest::addColumn<QString>("text");
        // Below one dollar four decimals are shown, from one dollar two. 0.99999 rounds up to
        // $1.0000 yet keeps four places, so the choice is made on the unrounded value. Thousands
        // are not grouped.
        QTest::newRow("0") << 0.0 << "$0.0000";
        QTest::newRow("0.0123") << 0.0123 << "$0.0123";
        QTest::newRow("0.5") << 0.5 << "$0.5000";
        QTest::newRow("0.99999") << 0.99999 << "$1.0000";
        QTest::newRow("1") << 1.0 << "$1.00";
        QTest::newRow("3.45") << 3.45 << "$3.45";
        QTest::newRow("15") << 15.0 << "$15.00";
        QTest::newRow("1234.5 ungrouped") << 1234.5 << "$1234.50";
    }
    void cost()
    {
        QFETCH(double, dollars);
        QFETCH(QString, text);
        // The cost keeps its full stop whatever locale the process runs in.
        const QLocale saved;
        // The locale is restored before the comparison, because QCOMPARE returns on failure and
        // would otherwise leave German as the default.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString shown = WidgetRules::costText(dollars);
        QLocale::setDefault(saved);
        QCOMPARE(shown, text);
    }

    void plainNumberHasNoGrouping()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(WidgetRules::plainNumber(12345), QStringLiteral("12345"));
        // The value needs more than 32 bits; it must still be written without separators.
        QCOMPARE(WidgetRules::plainNumber(-9000000000LL), QStringLiteral("-9000000000"));
        QLocale::setDefault(saved);
    }

    void ringFraction_data()
    {
        QTest::addColumn<std::optional<double>>("u");
        QTest::addColumn<double>("fraction");
        // The fraction is u divided by 100, kept between 0 and 1: 42 gives 0.42, and 130 gives 1.
        QTest::newRow("absent") << std::optional<double>() << 0.0;
        QTest::newRow("negative") << std::optional<double>(-20) << 0.0;
        QTest::newRow("42") << std::optional<double>(42) << 0.42;
        QTest::newRow("100") << std::optional<double>(100) << 1.0;
        QTest::newRow("130") << std::optional<double>(130) << 1.0;
    }
    void ringFraction()
    {
        QFETCH(std::optional<double>, u);
        QFETCH(double, fraction);
        QCOMPARE(WidgetRules::ringFraction(u), fraction);
    }

    void age_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        // Under an hour only whole minutes are shown, under a day hours and minutes, and from a
        // day on days and hours. 3 d 4 hr 50 min drops its minutes, and a time in the future is
        // shown as 0 min.
        QTest::newRow("just now") << qint64(0) << "0 min";
        QTest::newRow("59 s") << qint64(59) << "0 min";
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59 min";
        QTest::newRow("1 hr") << qint64(3600) << "1 hr 0 min";
        QTest::newRow("2 hr 5 min") << qint64(2 * 3600 + 5 * 60) << "2 hr 5 min";
        QTest::newRow("23 hr 59 min") << qint64(24 * 3600 - 1) << "23 hr 59 min";
        QTest::newRow("1 d") << qint64(24 * 3600) << "1 d 0 hr";
        QTest::newRow("3 d 4 hr") << qint64(3 * 86400 + 4 * 3600 + 50 * 60) << "3 d 4 hr";
        QTest::newRow("future") << qint64(-3600) << "0 min";
    }
    void age()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // A fixed UTC time keeps the arithmetic free of local time-zone shifts.
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        QCOMPARE(WidgetRules::ageText(now.addSecs(-secondsAgo), now), text);
    }

    // Compared against fixed RGB components.
    void brandColor() { QCOMPARE(WidgetRules::brandColor(), QColor(0xE8, 0x6D, 0x45)); }
};

// No QApplication is needed: only pure functions run.
QTEST_GUILESS_MAIN(TestWidgetRules)
#include "TestWidgetRules.moc"
