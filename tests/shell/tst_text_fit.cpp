// Widgets sized to their text show it whole when there is room. The studio's font is unhinted,
// so a text's advance is fractional; each widget is laid out beside free space and the text it
// paints is recorded, for every prefix of a real label so that some advances round down.

#include "pages/projects/project_widgets.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/tag.h"
#include "widgets/studio_look.h"
#include "widgets/terminal/status_text.h"

#include <QHBoxLayout>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTest>

#include <climits>
#include <utility>

using namespace Velmora;

namespace {

/// A paint device that keeps only the text painted on it, in paint order.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size)
        : m_size(size)
    { }
    ~TextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    QString text() const { return m_engine.text; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        { }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override { }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawPath(const QPainterPath&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawTextItem(const QPointF&, const QTextItem& item) override { text += item.text(); }
        Type type() const override { return User; }

        QString text;
    };

    mutable Engine m_engine;
    QSize m_size;
};

/// The widget of a kind showing `text`, and the text it should paint.
std::pair<QWidget*, QString> makeWidget(const QString& kind, const QString& text)
{
    if (kind == QLatin1String("composer option")) {
        auto* option = new ComposerOption(QStringLiteral("database"), QStringLiteral("Database"));
        option->setValue(text);
        return { option, QStringLiteral("Database") + text };
    }
    if (kind == QLatin1String("tag"))
        return { new Tag(text), text };
    if (kind == QLatin1String("section label"))
        return { new SectionLabel(text), text.toUpper() };
    return { new StatusText(text), text };
}

} // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyStudioLook(nullptr); }

    void aWidgetWithRoomShowsItsWholeText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("composer's database option") << "composer option"
                                                    << "MySQL · localhost / (from name)";
        QTest::newRow("composer's design option") << "composer option"
                                                  << "Velmora picks · Bottom tabs · +2 more";
        QTest::newRow("tool tag") << "tag"
                                  << "Node · npm · Flutter · Git";
        QTest::newRow("section label") << "section label"
                                       << "Recent projects";
        QTest::newRow("status text") << "status text"
                                     << "API running · :8810";
    }

    void aWidgetWithRoomShowsItsWholeText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // Every prefix: with fractional advances about half of them round down.
        for (qsizetype length = 3; length <= text.size(); ++length) {
            QWidget window;
            auto* row = new QHBoxLayout(&window);
            const auto [widget, expected] = makeWidget(kind, text.left(length));
            row->addWidget(widget);
            row->addStretch();
            window.resize(1200, 80);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            TextRecorder recorder(widget->size());
            widget->render(&recorder);
            QCOMPARE(recorder.text(), expected);
        }
    }
};

QTEST_MAIN(TextFitTest)
#include "tst_text_fit.moc"
