// Find and Replace All never take half a line end or half a pair of
// surrogates, and search past lone surrogates.
#include "FieldTestSupport.h"

#include <QRandomGenerator>

namespace {

bool splits(const QString& text, int at) {
    return at > 0 && at < text.size() && text.at(at - 1) == QLatin1Char('\r') && text.at(at) == QLatin1Char('\n');
}

// The matches from `from` on, left to right, none overlapping, none that
// starts or ends inside a CR LF: a plain search over the text.
std::vector<int> plainMatches(const QString& text, const QString& term, int from) {
    std::vector<int> found;
    for (int at = int(text.indexOf(term, from)); at >= 0; at = int(text.indexOf(term, at + 1))) {
        if (splits(text, at) || splits(text, at + int(term.size())))
            continue;
        if (!found.empty() && at < found.back() + term.size())
            continue;
        found.push_back(at);
    }
    return found;
}

using FindWholeTest = FieldTest;

TEST_F(FindWholeTest, MatchesInsideALineEndAreSkippedByFindAndReplaceAlike) {
    const struct {
        const char* text;
        const char* term;
    } cases[] = {
        {"\r\nb", "\n"},          {"\r\n\r\n\r\nb\n", "\n"}, {"a\r\nb", "\r"},
        {"a\rb\r\n\n", "\n"},     {"\r\n\r\r\n", "\r"},      {"b\r\na\rb", "\nab"},
        {"\r\n\r\n", "\n\r"},     {"a\n\r\n", "\n\r"},       {"\r\r\n\n", "\r\n"},
    };
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& c : cases)
        rows.push_back({QString::fromLatin1(c.text), QString::fromLatin1(c.term)});
    // And texts of a, b, CR, LF and CR LF at random.
    QRandomGenerator random(55);
    const QString units[] = {"a", "b", "\r", "\n", "\r\n"};
    const QString terms[] = {"\n", "\r", "\r\n", "\n\r", "a\r", "\nb", "b"};
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int i = random.bounded(1, 9); i > 0; --i)
            text += units[random.bounded(5)];
        rows.push_back({text, terms[random.bounded(7)]});
    }
    for (const auto& [text, term] : rows) {
        const std::string name = QString(text + QStringLiteral(" / ") + term)
                                     .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                                     .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                                     .toStdString();
        const std::vector<int> expected = plainMatches(text, term, 0);
        // Find, then Find Next from the selection's end.
        field->setText(text);
        std::vector<int> found;
        for (int at = field->Find(term, false, false, false, 0); at >= 0;
             at = field->Find(term, false, false, false, -1)) {
            EXPECT_EQ(field->SelLength(), term.size()) << name;
            EXPECT_EQ(text.mid(field->SelStart(), field->SelLength()), term) << name;
            found.push_back(at);
            if (found.size() > expected.size())
                break;
        }
        EXPECT_EQ(found, expected) << name;
        // Replace: the Find window replaces the selection Find made.
        if (!expected.empty()) {
            field->Find(term, false, false, false, 0);
            field->Replace(field->SelStart(), field->SelLength(), QStringLiteral("<>"), 1);
            QString once = text;
            once.replace(expected.front(), term.size(), QStringLiteral("<>"));
            EXPECT_EQ(field->Text(), once) << name;
        }
        // Replace All takes the same matches.
        field->setText(text);
        QString all = text;
        for (auto it = expected.rbegin(); it != expected.rend(); ++it)
            all.replace(*it, term.size(), QStringLiteral("<>"));
        EXPECT_EQ(field->ReplaceAll(term, QStringLiteral("<>"), false, 2, {}), int(expected.size())) << name;
        EXPECT_EQ(field->Text(), all) << name;
    }
}

TEST_F(FindWholeTest, LoneSurrogatesBeforeAndAfterTheMatchesDoNotStopTheSearch) {
    const QChar high(0xD83D), low(0xDE00);
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const QString text = QString(low) + QStringLiteral("ab ") + pair + QStringLiteral("ab") + QString(high) +
                         QStringLiteral(" ab") + pair + QString(high);
    field->setText(text);
    std::vector<int> found;
    for (int at = field->Find(QStringLiteral("ab"), false, false, false, 0); at >= 0;
         at = field->Find(QStringLiteral("ab"), false, false, false, -1))
        found.push_back(at);
    EXPECT_EQ(found, std::vector<int>({1, 6, 10}));
    // Half a pair is never found, neither the lone unit next to a pair.
    EXPECT_EQ(field->Find(QString(low), false, false, false, 0), -1);
    EXPECT_EQ(field->Find(QString(high), false, false, false, 0), -1);
    EXPECT_EQ(field->Find(pair, false, false, false, 0), 4);
    EXPECT_EQ(field->ReplaceAll(QStringLiteral("ab"), QStringLiteral("X"), false, 1, {}), 3);
    QString expected = text;
    expected.replace(QStringLiteral("ab"), QStringLiteral("X"));
    EXPECT_EQ(field->Text(), expected);
    EXPECT_EQ(field->ReplaceAll(pair, QStringLiteral("P"), false, 2, {}), 2);
    expected.replace(pair, QStringLiteral("P"));
    EXPECT_EQ(field->Text(), expected);
}

}  // namespace

namespace {

// A lone CR as the replacement is the document's line end as the run
// starts, for every match, though the run's own replacements change which
// line end the document's last scanned lines hold.
TEST_F(FindWholeTest, ReplaceAllTakesTheLineEndForALoneCrOncePerRun) {
    field->setText(QStringLiteral("ax\nbx\r\ncx"));
    ASSERT_EQ(field->lineManager()->lineEnding, QStringLiteral("\r\n"));
    EXPECT_EQ(field->ReplaceAll(QStringLiteral("x"), QStringLiteral("\r"), false, 1, {}), 3);
    EXPECT_EQ(field->Text(), QStringLiteral("a\r\n\nb\r\n\r\nc\r\n"));
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("ax\nbx\r\ncx"));
}

}  // namespace
