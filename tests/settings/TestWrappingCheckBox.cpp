#include "settings/WrappingCheckBox.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vondrel;

class TestWrappingCheckBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A long text takes more lines in a narrow place instead of asking for more width, and a
    // click on its text toggles the box as on a plain one.
    void longTextWrapsAndItsTextToggles()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* box = new WrappingCheckBox(&host);
        layout->addWidget(box);
        box->setText(QStringLiteral("Restart the background apps when switching, so that they do not "
                                    "write the previous account back"));
        QCOMPARE(box->text(), QStringLiteral("Restart the background apps when switching, so that they do "
                                             "not write the previous account back"));
        host.resize(220, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QVERIFY(box->width() <= host.width());
        const int oneRow = box->heightForWidth(4000);
        QVERIFY2(box->height() > oneRow, qPrintable(QStringLiteral("%1 <= %2").arg(box->height()).arg(oneRow)));
        QVERIFY(box->minimumSizeHint().width() < 220);

        QSignalSpy toggled(box, &QCheckBox::toggled);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 20, box->height() - 4));
        QCOMPARE(toggled.size(), 1);
        QVERIFY(box->isChecked());
    }
};

QTEST_MAIN(TestWrappingCheckBox)
#include "TestWrappingCheckBox.moc"
