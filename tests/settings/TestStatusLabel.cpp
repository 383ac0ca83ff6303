/*
 * Checks that StatusLabel colours its text by resolving the given AdaptiveColor against its host
 * window's palette, once for a light palette and once for a dark one. Each run gives the window
 * its own Window and WindowText colours, sets one faded status five times and then a full status,
 * and reads the colour back from the label's QLabel child. Finally it passes a grab of the window
 * to test::saveRendering under a name chosen by the palette.
 */
#include "TestShots.h"

#include "settings/StatusLabel.h"
#include "shared/SystemColors.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QtTest>

using namespace vondrel;

class TestStatusLabel : public QObject {
    Q_OBJECT

private:
    // Reads the text colour of the first QLabel child found; it returns an invalid QColor when
    // there is none, so a comparison then fails instead of dereferencing null.
    static QColor textColor(const StatusLabel& label)
    {
        const auto* text = label.findChild<QLabel*>();
        return text ? text->palette().color(QPalette::WindowText) : QColor();
    }

private Q_SLOTS:
    // Each row runs the whole test once, with a light or a dark window palette.
    void sameStatusKeepsItsColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // A faded colour is taken from the window's text colour each time, never from the last one.
    void sameStatusKeepsItsColour()
    {
        QFETCH(bool, dark);
        QWidget window;
        // The colours go on this window's palette and not the application's, so the label must
        // resolve against its own parent for the comparisons to pass.
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xef, 0xef, 0xef));
        pal.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
        window.setPalette(pal);
        auto* label = new StatusLabel(&window);
        // The expected value is resolved from the same palette, so the check holds whatever
        // opacity the secondary level uses.
        const QColor expected = SystemColors::secondary().resolve(pal);

        label->set(QStringLiteral("xmark.circle"), QStringLiteral("Not running"), SystemColors::secondary());
        const QColor first = textColor(*label);
        QCOMPARE(first, expected);
        for (int i = 0; i < 4; ++i)
            label->set(QStringLiteral("xmark.circle"), QStringLiteral("Not running"), SystemColors::secondary());
        // Four more identical sets must leave the colour where the first set put it.
        QCOMPARE(textColor(*label), first);

        // A full colour after a faded one is full again.
        label->set(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Running"), SystemColors::primary());
        QCOMPARE(textColor(*label), SystemColors::primary().resolve(pal));

        // The label is resized as well, because it sits in the window without a layout to size it.
        window.resize(200, 30);
        label->resize(200, 30);
        test::saveRendering(window.grab().toImage(),
                            dark ? QStringLiteral("status-label-dark") : QStringLiteral("status-label-light"));
    }
};

QTEST_MAIN(TestStatusLabel)
#include "TestStatusLabel.moc"
