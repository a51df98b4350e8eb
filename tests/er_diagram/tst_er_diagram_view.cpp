// The ER diagram's viewer: fit on opening and on resizing until the user zooms, the wheel zooming
// about the pointer within 10 to 200 %, dragging, "Fit", hovering, and names only far out.

#include "er_schemas.h"
#include "pages/workspace/er_diagram_view.h"

#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

using namespace Velmora;

namespace {

// Sends a wheel event straight to the view at `at` in view coordinates. 120 is one standard notch,
// so 240 is two notches in and -120 one notch out.
void wheel(ErDiagramView& view, const QPointF& at, int delta)
{
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

/// The drawing's place in the view.
QRectF drawn(const ErDiagramView& view)
{
    // Maps the drawing's origin and its far corner through toView, so the rectangle reflects both
    // the current scale and the pan.
    return { view.toView(QPointF(0, 0)),
        view.toView(QPointF(view.diagram().size().width(), view.diagram().size().height())) };
}

} // namespace

class TestErDiagramView : public QObject {
    Q_OBJECT

private slots:
    void fitsOnOpenAndOnResizeUntilMoved()
    {
        ErDiagramView view;
        view.resize(1000, 700);
        view.setTables(ErSchemas::generated(60, 8, 80), QStringLiteral("users"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(QRectF(view.rect()).contains(drawn(view)));
        // Fitting also centres the drawing, not just contains it.
        QCOMPARE(drawn(view).center(), QRectF(view.rect()).center());
        QVERIFY(view.namesOnly()); // 60 tables at fit are far out

        const qreal before = view.scale();
        view.resize(1400, 900);
        // With no user zoom yet, a larger window refits, so the scale grows.
        QVERIFY(view.scale() > before);

        // One notch of zoom counts as the user moving the view, so shrinking back to 1000×700 must
        // keep the zoomed scale.
        wheel(view, QPointF(300, 200), 120);
        const qreal zoomed = view.scale();
        view.resize(1000, 700);
        QCOMPARE(view.scale(), zoomed);

        view.findChild<QPushButton*>()->click();
        // The first QPushButton child is clicked to refit. At 1000×700, the same size as the first
        // fit, this gives back `before` exactly.
        QCOMPARE(view.scale(), before);
        QVERIFY(QRectF(view.rect()).contains(drawn(view)));

        // A small drawing is not blown up past its size.
        view.setTables(ErSchemas::twoTables(), {});
        // For this small drawing the fit stops at 1.0, and at that scale full cards show rather
        // than names only.
        QCOMPARE(view.scale(), 1.0);
        QVERIFY(!view.namesOnly());
    }

    void wheelZoomsAboutThePointer()
    {
        ErDiagramView view;
        view.resize(1000, 700);
        view.setTables(ErSchemas::shop(), QStringLiteral("users"));
        const QPointF pointer(612, 233);
        // The drawing point under the pointer before zooming must map back to the same view pixel,
        // within 0.01, after every wheel step.
        const QPointF under = view.toDrawing(pointer);
        wheel(view, pointer, 240);
        QVERIFY(view.scale() > 0.5);
        QVERIFY((view.toView(under) - pointer).manhattanLength() < 0.01);
        wheel(view, pointer, -120);
        QVERIFY((view.toView(under) - pointer).manhattanLength() < 0.01);

        // 40 notches in and then 80 out go past both limits, checking that the scale is clamped at
        // maxScale and minScale while the pointer stays anchored.
        for (int i = 0; i < 40; ++i)
            wheel(view, pointer, 120);
        QCOMPARE(view.scale(), ErDiagramView::maxScale);
        for (int i = 0; i < 80; ++i)
            wheel(view, pointer, -120);
        QCOMPARE(view.scale(), ErDiagramView::minScale);
        QVERIFY(view.namesOnly());
        QVERIFY((view.toView(under) - pointer).manhattanLength() < 0.01);
    }

    void dragPansAndHoverFindsTheCard()
    {
        ErDiagramView view;
        view.resize(1000, 700);
        view.setTables(ErSchemas::shop(), QStringLiteral("users"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The hover target is the centre of the orders card, mapped from drawing to view
        // coordinates and rounded to a pixel.
        const int orders = view.diagram().cardOf(QStringLiteral("orders"));
        const QPoint onOrders = view.toView(view.diagram().cards()[orders].rect.center()).toPoint();
        QTest::mouseMove(&view, onOrders);
        // QTRY_ keeps processing events until the hover has been updated or the wait ends.
        QTRY_COMPARE(view.hoveredCard(), orders);

        const QPointF origin = view.toView(QPointF(0, 0));
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(500, 400));
        // Built by hand so that its buttons field reports the held left button. A drag of (+60,
        // -30) must move the drawing's origin by exactly that offset.
        QMouseEvent move(QEvent::MouseMove, QPointF(560, 370), view.mapToGlobal(QPointF(560, 370)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(560, 370));
        QCOMPARE(view.toView(QPointF(0, 0)), origin + QPointF(60, -30));
        const qreal scale = view.scale();
        // A pan, like a zoom, stops the refit on resize.
        view.resize(1200, 800); // panned: no refit
        QCOMPARE(view.scale(), scale);
    }
};

QTEST_MAIN(TestErDiagramView)
#include "tst_er_diagram_view.moc"
