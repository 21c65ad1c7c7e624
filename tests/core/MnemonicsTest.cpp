#include "core/Mnemonics.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

struct Case {
    QStringList captions;
    QStringList expected;
};

}  // namespace

TEST(Mnemonics, EachCaptionGetsALetterNoOtherCaptionUses) {
    const Case cases[] = {
        // A message box: "Don't Save" among "Save" and "Cancel".
        {{"Save", "Cancel", "Don't Save"}, {"&Save", "&Cancel", "&Don't Save"}},
        // Given mnemonics are kept and their letters are not used again.
        {{"&Save", "Select", "Search"}, {"&Save", "S&elect", "Se&arch"}},
        {{"Cu&t", "&Copy", "Clear"}, {"Cu&t", "&Copy", "C&lear"}},
        // A word's first letter before any other letter.
        {{"Cancel", "Check Online"}, {"&Cancel", "Check &Online"}},
        // "&&" is a plain ampersand, not a mnemonic.
        {{"Replace && Find", "Replace"}, {"&Replace && Find", "R&eplace"}},
        // Nothing free: the caption stays as it is; empty captions too.
        {{"a", "A", ""}, {"&a", "A", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withMnemonics(c.captions), c.expected) << c.captions.join('|').toStdString();
}

TEST(Mnemonics, TheLetterOfACaption) {
    EXPECT_EQ(mnemonicOf("Save &As..."), QChar('a'));
    EXPECT_EQ(mnemonicOf("Replace && Fin&d Next"), QChar('d'));
    EXPECT_TRUE(mnemonicOf("Replace && Find").isNull());
    EXPECT_TRUE(mnemonicOf("Trailing&").isNull());
}
