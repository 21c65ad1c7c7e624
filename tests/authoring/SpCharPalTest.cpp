/*
 * Checks the special-character palette against a table kept here, then uses it on a real editor
 * field. A row supplies the reference, the kind menu chooses between its named and numerical form,
 * and Insert puts it over the field's selection and closes the palette. The tests reach Insert by
 * button, double click and Return, and make sure that cancelling or having no row selected leaves
 * the text alone.
 */
#include "AuthoringFixture.h"

#include "authoring/SpCharPal.h"
#include "authoring/SpecialCharacters.h"
#include "editor/control/CodeEditField.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace authoringtest;

namespace {

// The table as the palette must show it: name and number, in order.
const std::pair<const char*, int> kTable[] = {
    {"nbsp", 160}, {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"cent", 162},
    {"pound", 163}, {"euro", 8364}, {"yen", 165}, {"copy", 169}, {"reg", 174}, {"trade", 8482},
    {"deg", 176}, {"mdash", 8212}, {"iexcl", 161}, {"iquest", 191}, {"AElig", 198}, {"aelig", 230},
    {"szlig", 223}, {"OElig", 338}, {"oelig", 339}, {"plusmn", 177}, {"micro", 181},
    {"minus", 8722}, {"ne", 8800}, {"infin", 8734}, {"apos", 39}, {"para", 182}, {"permil", 8240},
    {"dagger", 8224}, {"Dagger", 8225}, {"sect", 167},
    {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195}, {"Auml", 196},
    {"Aring", 197}, {"agrave", 224}, {"aacute", 225}, {"acirc", 226}, {"atilde", 227},
    {"auml", 228}, {"aring", 229}, {"Ccedil", 199}, {"ccedil", 231}, {"Egrave", 200},
    {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203}, {"egrave", 232}, {"eacute", 233},
    {"ecirc", 234}, {"euml", 235}, {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206},
    {"Iuml", 207}, {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239},
    {"Ntilde", 209}, {"ntilde", 241}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},
    {"Otilde", 213}, {"Ouml", 214}, {"Oslash", 216}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"oslash", 248}, {"Ugrave", 217},
    {"Uacute", 218}, {"Ucirc", 219}, {"Uuml", 220}, {"ugrave", 249}, {"uacute", 250},
    {"ucirc", 251}, {"uuml", 252}, {"Yuml", 376}, {"yuml", 255}, {"Yacute", 221},
    {"yacute", 253},
};

// Turns a bare table name into the form shown in column 1, so "lt" becomes "&lt;".
QString named(const char* name) {
    return "&" + QString::fromLatin1(name) + ";";
}

// A code window stands in: a plain window holding an editor field.
class SpCharPalTest : public AuthoringTest {
protected:
    // The base SetUp must run first, since it resets the globals. The field is a child of the
    // window and goes with it when top-level windows are deleted.
    void SetUp() override {
        AuthoringTest::SetUp();
        window = new QWidget;
        window->resize(400, 300);
        field = new CodeEditField(window);
        field->setGeometry(0, 0, 400, 300);
        window->show();
        field->setText("Hello world");
    }
    SpCharPal* palette() {
        auto* p = new SpCharPal(field, window);
        p->show();
        return p;
    }
    // Searches column 1 for the exact text, case included, because Agrave and agrave are separate
    // rows. A missing name fails the check and gives a null pointer.
    QTreeWidgetItem* row(SpCharPal* p, const char* name) {
        const auto found = p->SpecList->findItems(named(name), Qt::MatchExactly, 1);
        EXPECT_EQ(found.size(), 1);
        return found.value(0);
    }
    QWidget* window = nullptr;
    CodeEditField* field = nullptr;
};

}  // namespace

TEST_F(SpCharPalTest, TheListHoldsTheTableInOrder) {
    // The 32 symbols come first and the 56 accents follow, which makes the 88 rows and puts Agrave
    // at row 32.
    ASSERT_EQ(SpecialCharacters::symbols().size(), 32);
    ASSERT_EQ(SpecialCharacters::accents().size(), 56);
    SpCharPal* p = palette();
    QTreeWidget* list = p->SpecList;
    ASSERT_EQ(list->topLevelItemCount(), 88);
    for (int i = 0; i < 88; ++i) {
        const QTreeWidgetItem* r = list->topLevelItem(i);
        const auto& [name, code] = kTable[i];
        EXPECT_EQ(r->text(1), named(name)) << i;
        EXPECT_EQ(r->text(2), "&#" + QString::number(code) + ";") << i;
        const QString name1 = QString::fromLatin1(name);
        // These two show a plain space and a hyphen in place of their own characters, so they are
        // checked by themselves after the loop.
        if (name1 != "nbsp" && name1 != "minus") {
            const char32_t c = char32_t(code);
            EXPECT_EQ(r->text(0), QString::fromUcs4(&c, 1)) << i;
        }
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(r->textAlignment(column), int(Qt::AlignCenter));
    }
    EXPECT_EQ(row(p, "nbsp")->text(0), " ");
    EXPECT_EQ(row(p, "minus")->text(0), "-");
    EXPECT_EQ(row(p, "apos")->text(2), "&#39;");
    const QTreeWidgetItem* heading = list->headerItem();
    EXPECT_EQ(QStringList({heading->text(0), heading->text(1), heading->text(2)}),
              QStringList({"Char", "Character", "Numerical"}));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(p->CKindMenu->currentText(), "Character");
    EXPECT_EQ(p->windowTitle(), "Special Characters");
    EXPECT_EQ(p->size(), QSize(380, 300));
    EXPECT_TRUE(p->InsertBtn->isDefault());

    // Filling again empties the list first.
    p->Populate();
    EXPECT_EQ(list->topLevelItemCount(), 88);
}

TEST_F(SpCharPalTest, InsertWritesTheChosenReferenceOverTheSelection) {
    struct Case {
        const char* row;
        const char* kind;
        const char* inserted;
    };
    const Case cases[] = {
        {"eacute", "Character", "&eacute;"}, {"eacute", "Numerical", "&#233;"},
        {"euro", "Character", "&euro;"},     {"euro", "Numerical", "&#8364;"},
        {"nbsp", "Character", "&nbsp;"},     {"nbsp", "Numerical", "&#160;"},
    };
    for (const Case& c : cases) {
        field->setText("Hello world");
        // Characters 6 to 10 are selected, so the text before them must survive the insertion.
        field->setSelStart(6);
        field->setSelLength(5);  // "world"
        SpCharPal* p = palette();
        p->SpecList->setCurrentItem(row(p, c.row));
        p->CKindMenu->setCurrentText(c.kind);
        p->InsertBtn->click();
        EXPECT_EQ(field->Text(), "Hello " + QString::fromLatin1(c.inserted)) << c.row << c.kind;
        // The caret ends up just behind the reference: "&eacute;" is 8 characters long, so it
        // stands at 6 + 8 = 14.
        EXPECT_EQ(field->SelStart(), 6 + int(qstrlen(c.inserted)));
        EXPECT_EQ(field->SelLength(), 0);
        EXPECT_FALSE(p->isVisible());
    }
    // At the caret, as one undoable edit.
    field->setText("ab");
    field->setSelStart(1);
    SpCharPal* p = palette();
    p->SpecList->setCurrentItem(row(p, "copy"));
    p->InsertBtn->click();
    EXPECT_EQ(field->Text(), "a&copy;b");
    // One Undo has to remove the whole reference, not just its last character.
    field->Undo();
    EXPECT_EQ(field->Text(), "ab");
}

// With no row there is nothing to insert, and the selected text must not be replaced by an empty
// string. The selection and the undo history stay as they were.
TEST_F(SpCharPalTest, InsertWithNoRowSelectedOnlyCloses) {
    field->setSelStart(2);
    field->setSelLength(3);
    SpCharPal* p = palette();
    p->InsertBtn->click();
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(field->Text(), "Hello world");
    EXPECT_EQ(field->SelStart(), 2);
    EXPECT_EQ(field->SelLength(), 3);
    EXPECT_FALSE(field->CanUndo());
}

TEST_F(SpCharPalTest, ADoubleClickInsertsAndCloses) {
    field->setSelStart(0);
    SpCharPal* p = palette();
    p->CKindMenu->setCurrentText("Numerical");
    QTreeWidgetItem* r = row(p, "Agrave");
    // Agrave lies far down the list, and the click needs a point inside the viewport, so the row
    // is scrolled into view before its rectangle is taken.
    p->SpecList->scrollToItem(r);
    const QPoint at = p->SpecList->visualItemRect(r).center();
    // A single click only selects the row; the double click that follows does the inserting.
    QTest::mouseClick(p->SpecList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(p->SpecList->selectedItems(), QList<QTreeWidgetItem*>({r}));
    QTest::mouseDClick(p->SpecList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(field->Text(), "&#192;Hello world");
    EXPECT_FALSE(p->isVisible());
}

TEST_F(SpCharPalTest, AHeadingClickLeavesTheTableOrder) {
    SpCharPal* p = palette();
    QHeaderView* header = p->SpecList->header();
    for (int column : {1, 2, 0, 1}) {
        // The middle of the heading, away from its edges, where a press could start resizing the
        // column.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
        EXPECT_EQ(p->SpecList->topLevelItem(0)->text(1), "&nbsp;");
        EXPECT_EQ(p->SpecList->topLevelItem(87)->text(1), "&yacute;");
        // The table ends with Yuml, yuml, Yacute, yacute at rows 84 to 87, an order that sorting
        // by name would not keep.
        EXPECT_EQ(p->SpecList->topLevelItem(84)->text(1), "&Yuml;");
        // A section of -1 means that no column carries a sort arrow.
        EXPECT_EQ(header->sortIndicatorSection(), -1);
    }
}

TEST_F(SpCharPalTest, ReturnInsertsEscapeAndCtrlWCancel) {
    SpCharPal* p = palette();
    p->SpecList->setCurrentItem(row(p, "amp"));
    // The key goes to the list, not to a button, and must still set off the default Insert.
    QTest::keyClick(p->SpecList, Qt::Key_Return);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(field->Text(), "&amp;Hello world");

    const std::pair<Qt::Key, Qt::KeyboardModifiers> closers[] = {
        {Qt::Key_Escape, Qt::NoModifier},
        {Qt::Key_W, Qt::ControlModifier},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto& [key, mods] : closers) {
        p = palette();
        // A row is selected before each way of closing, so a wrong insertion would show in the
        // final text.
        p->SpecList->setCurrentItem(row(p, "lt"));
        QTest::keyClick(p->SpecList, key, mods);
        EXPECT_FALSE(p->isVisible()) << key;
    }
    p = palette();
    p->SpecList->setCurrentItem(row(p, "lt"));
    // W without Ctrl must leave the palette open, so Cancel is tried on the same one.
    QTest::keyClick(p->SpecList, Qt::Key_W);
    EXPECT_TRUE(p->isVisible());
    p->CancelBtn->click();
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(field->Text(), "&amp;Hello world");
}

TEST_F(SpCharPalTest, ShowOverRunsAFreshPaletteEachTime) {
    ScriptedPrompts prompts;
    // The two callbacks are used in order, one for each palette that showOver runs, and act as the
    // user while it is open.
    prompts.answer([&](QDialog* d) {
        auto* p = qobject_cast<SpCharPal*>(d);
        EXPECT_EQ(p->CodeParent.data(), window);
        EXPECT_EQ(p->windowModality(), Qt::WindowModal);
        p->CKindMenu->setCurrentText("Numerical");
        // Row 3 is lt, code 60, which gives the "&#60;" expected at the end.
        p->SpecList->setCurrentItem(p->SpecList->topLevelItem(3));
        p->InsertBtn->click();
        return p->result();
    });
    prompts.answer([&](QDialog* d) {
        auto* p = qobject_cast<SpCharPal*>(d);
        // The first palette was left on Numerical with a row chosen; neither choice may carry over
        // to the next.
        EXPECT_EQ(p->CKindMenu->currentText(), "Character");
        EXPECT_TRUE(p->SpecList->selectedItems().isEmpty());
        p->CancelBtn->click();
        return p->result();
    });
    field->setSelStart(0);
    SpCharPal::showOver(window, field);
    SpCharPal::showOver(window, field);
    EXPECT_EQ(field->Text(), "&#60;Hello world");
    // Shows that both palettes really ran; an unused callback would otherwise skip its checks
    // unnoticed.
    EXPECT_TRUE(prompts.allAnswered());
}
