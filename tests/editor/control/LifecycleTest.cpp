/*
 * Drives an editor field through opening, focus, closing and destruction, and checks the state it
 * shows at each stage. Tests that need a field before Open build their own TestField; the others
 * use the one the fixture supplies, together with its recording host. The focused field is tracked
 * across all instances, so the order of the focus, close and destroy calls matters there.
 * Colouring may arrive after the text is set, so its test polls the painted image with a time
 * limit.
 */
#include "FieldTestSupport.h"

#include "editor/model/MessageCenter.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QTest>

class LifecycleTest : public FieldTest {};

TEST_F(LifecycleTest, OpeningGivesTheDefaultFontAndSelectionColour) {
    TestField plain;
    plain.Open();
    EXPECT_EQ(plain.TextFont(), QStringLiteral("SmallSystem"));
    // QColor::rgb() has alpha in the top byte, so 0xFF3399FF must become 0x3399FF before it can
    // equal the field's colour.
    const RgbColor system = plain.palette().color(QPalette::Active, QPalette::Highlight).rgb() & 0xFFFFFF;
    EXPECT_EQ(plain.TextSelectionColor(), system);
    plain.setTextSelectionColor(0x123456);
    // Zero means "use the system colour" here, not black, so it undoes the custom colour set just
    // before.
    plain.setTextSelectionColor(0);
    EXPECT_EQ(plain.TextSelectionColor(), system);

    TestField named;
    named.setTextFont(QStringLiteral("System"));
    named.Open();
    EXPECT_EQ(named.TextFont(), QStringLiteral("System"));
}

TEST_F(LifecycleTest, AFocusedFieldBlinksOnlyWithoutASelection) {
    TestField a, b;
    a.setText(QStringLiteral("abc"));
    a.changeSelection(0, 2);
    a.Event_GotFocus();
    a.Open();
    EXPECT_FALSE(a.caretShown());
    b.setText(QStringLiteral("abc"));
    b.Event_GotFocus();
    b.Open();
    EXPECT_TRUE(b.caretShown());
}

TEST_F(LifecycleTest, CurrentFocusedFieldIsTheLastFocusedUntilItCloses) {
    auto first = std::make_unique<TestField>();
    auto second = std::make_unique<TestField>();
    first->Event_GotFocus();
    second->Event_GotFocus();
    EXPECT_EQ(CodeEditField::CurrentFocusedField(), second.get());
    second->Event_LostFocus();
    EXPECT_EQ(CodeEditField::CurrentFocusedField(), second.get());
    first->Close();
    EXPECT_EQ(CodeEditField::CurrentFocusedField(), second.get());
    second->Close();
    EXPECT_EQ(CodeEditField::CurrentFocusedField(), nullptr);
    // Focus after Close registers the field again, so destruction has to clear the pointer too.
    second->Event_GotFocus();
    second.reset();
    EXPECT_EQ(CodeEditField::CurrentFocusedField(), nullptr);
}

TEST_F(LifecycleTest, AfterCloseTheBusNoLongerReachesTheField) {
    field->setSyntaxDefinition(braceDefinition());
    // The addresses are taken before Close because lineManager() returns null afterwards. They
    // serve only as keys for the receiver lookup.
    const void* lines = field->lineManager();
    const void* highlighter = field->lineHighlighter();
    EXPECT_TRUE(MessageCenter::hasReceivers(lines));
    field->Close();
    EXPECT_FALSE(MessageCenter::hasReceivers(lines));
    EXPECT_FALSE(MessageCenter::hasReceivers(highlighter));
    EXPECT_EQ(field->lineManager(), nullptr);
    field->Redraw(false);  // nothing to paint, nothing fails
}

TEST_F(LifecycleTest, AFieldThatHasNotOpenedPaintsNothing) {
    TestField fresh;
    fresh.setText(QStringLiteral("abc"));
    fresh.Redraw(false);
    EXPECT_TRUE(fresh.backBuffer().isNull());
}

TEST_F(LifecycleTest, AHostThatTakesThePressStopsTheFieldsHandling) {
    struct Taker : RecordingHost {
        bool MouseDown(int, int) override { return true; }
    } taker;
    field->setHost(&taker);
    field->setText(QStringLiteral("hello"));
    field->CurrentEventID = 9;
    EXPECT_TRUE(field->Event_MouseDown(30, 3, false, false));
    EXPECT_EQ(field->CaretPos(), 0);
    EXPECT_EQ(field->CurrentEventID, 0);
    // The taker is a local that dies with this test while the fixture's field lives on, so the
    // field must not keep pointing to it.
    field->setHost(&host);
}

TEST_F(LifecycleTest, SettingNoDefinitionReportsHighlightingCompleteAtOnce) {
    field->setSyntaxDefinition(braceDefinition());
    // Counted after the first definition is set, so the difference of one comes from the null
    // definition alone.
    const int before = host.highlightingComplete;
    field->setSyntaxDefinition(nullptr);
    EXPECT_EQ(host.highlightingComplete, before + 1);
}

TEST_F(LifecycleTest, StatsShowZeroForTheTimings) {
    field->setText(QStringLiteral("abc"));
    field->changeSelection(1, 1);
    const QStringList stats = field->Stats().split(QLatin1Char('\n'));
    ASSERT_EQ(stats.size(), 2);
    EXPECT_EQ(stats[1], QStringLiteral("Last keydown (ms): 0, last redraw (ms): 0 Sel start: 1, "
                                       "Sel length: 1, CaretPos:1"));
}

TEST_F(LifecycleTest, ColouredLinesShowWithoutAnotherEdit) {
    auto def = std::make_shared<HighlightDefinition>();
    ASSERT_TRUE(def->loadFromXmlFile(QStringLiteral(QP_FIXTURES_DIR "/editor/model/html-definition.xml")));
    field->setSyntaxDefinition(def);
    field->setText(QStringLiteral("<b>bold</b> text"));
    // Greys have equal red, green and blue, so a single pixel with unequal channels in the first
    // row proves that a coloured text was painted.
    auto coloured = [&] {
        const QImage& image = field->backBuffer();
        for (int y = 0; y < field->TextHeight(); ++y)
            for (int x = 0; x < 60; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                    return true;
            }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    // qWait runs the event loop, which lets pending highlighting and repainting proceed. The loop
    // ends at the first coloured pixel or after three seconds.
    while (!coloured() && clock.elapsed() < 3000)
        QTest::qWait(10);
    EXPECT_TRUE(coloured());
}
