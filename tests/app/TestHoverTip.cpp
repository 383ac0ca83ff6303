/*
 * Exercises the hover tip attached to a plain widget by sending it synthetic enter and leave
 * events, then inspecting the window it exposes through tipWindow(). The window exists only after
 * the first enter. It opens as a non-activating tool-tip window below the view and keeps a fixed
 * 260-point width while its height grows with wrapped text. It takes on the view's locale and
 * closes when the pointer leaves or the view is hidden.
 */
#include "app/HoverTip.h"
#include "app/TextLabel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

using namespace vondrel;

namespace {

void enter(QWidget& w)
{
    // Local position (2,2) lies inside the 80 by 20 widget; the scene and global positions both
    // get the same mapped global point.
    QEnterEvent e(QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), w.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&w, &e);
}

void leave(QWidget& w)
{
    // A bare Leave event is enough, since leaving carries no position.
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

class TestHoverTip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnEnterAndClosesOnLeave()
    {
        QWidget content;
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Resets soon"));
        // There is no window before the first hover: it is created on enter.
        QVERIFY(!tip->tipWindow());

        enter(content);
        QVERIFY(tip->isHovering());
        QVERIFY(tip->tipWindow());
        QVERIFY(tip->tipWindow()->isVisible());
        QVERIFY(tip->tipWindow()->windowFlags().testFlag(Qt::ToolTip));
        QVERIFY(tip->tipWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
        // Below the hovered view.
        QVERIFY(tip->tipWindow()->geometry().top() >= content.mapToGlobal(QPoint(0, content.height())).y());

        leave(content);
        QVERIFY(!tip->isHovering());
        QVERIFY(!tip->tipWindow()->isVisible());
    }

    void widthIsFixedAndHeightFollowsTheText()
    {
        QWidget content;
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Word"));
        enter(content);
        QCOMPARE(tip->tipWindow()->width(), 260);
        const int oneLine = tip->tipWindow()->height();

        tip->setTip(QStringLiteral("A tip of several sentences. It explains where the figure comes from. "
                                   "It must wrap within the fixed width and grow in height instead."));
        QCOMPARE(tip->tipWindow()->width(), 260);
        QVERIFY(tip->tipWindow()->height() > oneLine);
        const auto* label = tip->tipWindow()->findChild<TextLabel*>();
        QVERIFY(label);
        // The label is 20 narrower than the 260 window, and the long text must wrap into several
        // visible lines rather than be cut off.
        QCOMPARE(label->width(), 240);
        QVERIFY(!label->isTruncated());
        QVERIFY(label->visibleLines().size() > 1);
    }

    void tipCarriesTheViewsLocale()
    {
        QWidget content;
        content.setLocale(QLocale(QLocale::German, QLocale::Germany));
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Tipp"));
        enter(content);
        QCOMPARE(tip->tipWindow()->locale(), QLocale(QLocale::German, QLocale::Germany));
    }

    void hidingTheViewClosesTheTip()
    {
        QWidget content;
        content.resize(80, 20);
        content.show();
        auto* tip = new HoverTip(&content, QStringLiteral("Tip"));
        enter(content);
        // Hiding alone, with no leave event, must close the tip and clear the hovering state.
        content.hide();
        QVERIFY(!tip->tipWindow()->isVisible());
        QVERIFY(!tip->isHovering());
    }
};

QTEST_MAIN(TestHoverTip)
#include "TestHoverTip.moc"
