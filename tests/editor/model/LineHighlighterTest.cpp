/*
 * Drives the line highlighter over small documents and checks which lines it recolours, what it
 * reports and what it leaves behind. An edit changes the document and puts line numbers in the
 * shared changed-line set; a pass takes them from there, colours those lines, carries an altered
 * context on to the lines below and sends a message for each line. The done message goes through
 * the queue of MessageCenter, which outlives a single editor, so a test that causes one delivers
 * it before ending. The last test makes random edits and compares the result with colouring the
 * same text from nothing.
 */
#include "ModelTestSupport.h"

#include "editor/model/LineHighlighter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

class FakeOwner : public HighlighterOwner {
public:
    bool EnableLineFoldings() const override { return folding; }
    void InvalidateLine(int line) override { invalidated << line; }
    bool folding = false;
    QList<int> invalidated;
};

// An editor reduced to what the highlighter needs: a document, the shared
// changed-line set and the messages the highlighter sends.
struct Editor {
    explicit Editor(const QString& text, std::shared_ptr<const HighlightDefinition> definition = htmlDefinition())
        : doc(text), owner(std::make_shared<FakeOwner>()), changed(std::make_shared<ChangedLines>()),
          highlighter(owner, definition, changed, doc.buffer, doc.lines), log(&highlighter) {
        highlighter.Kill();  // tests drive passes themselves
    }
    void markAll() {
        for (int i = 0; i < doc.lines.Count(); ++i)
            changed->insert(i);
    }
    void edit(int offset, int length, const QString& text) {
        const int first = doc.lines.getLineNumberForOffset(offset);
        doc.replace(offset, length, text);
        const int last = doc.lines.getLineNumberForOffset(offset + int(text.size()));
        for (int i = first; i <= last; ++i)
            changed->insert(i);
    }
    // Runs to the end in one call, without the event loop, and returns only this pass's messages
    // because the log is cleared first. A queued HighlightingDone is not among them; it arrives
    // with a later delivery.
    QStringList pass() {
        log.log.clear();
        highlighter.runToEnd();
        return log.log;
    }
    QString contextOf(int line) const {
        const auto c = doc.lines.getLine(line)->Context;
        return c ? c->Name() : QStringLiteral("-");
    }

    Document doc;
    std::shared_ptr<FakeOwner> owner;
    std::shared_ptr<ChangedLines> changed;
    LineHighlighter highlighter;
    RecordingReceiver log;
};

TEST(LineHighlighterTest, ColoursChangedLinesAndReportsEach) {
    Editor e(QStringLiteral("<p>\ntext\n<b>"));
    e.markAll();
    EXPECT_EQ(e.pass(), QStringList({"1:0", "1:1", "1:2"}));
    EXPECT_TRUE(e.changed->empty());
    EXPECT_TRUE(e.doc.lines.getLine(2)->highlighted);
    EXPECT_EQ(MessageCenter::queuedCount(), 1);  // HighlightingDone, on the main thread later
    e.log.log.clear();
    MessageCenter::deliverQueuedTick();
    EXPECT_EQ(e.log.log, QStringList({"0:"}));
}

// Two ways to have nothing to colour, with different results for the set: without a definition the
// pass empties it and queues no done message, while without an owner both entries stay.
TEST(LineHighlighterTest, WithoutDefinitionOrOwner) {
    Editor e(QStringLiteral("a\nb"), nullptr);
    e.markAll();
    EXPECT_TRUE(e.pass().isEmpty());
    EXPECT_TRUE(e.changed->empty());
    EXPECT_EQ(MessageCenter::queuedCount(), 0);

    Editor gone(QStringLiteral("a\nb"));
    gone.markAll();
    gone.owner.reset();
    EXPECT_TRUE(gone.pass().isEmpty());
    EXPECT_EQ(gone.changed->size(), 2u);  // untouched
}

TEST(LineHighlighterTest, IndexPastTheEndIsDropped) {
    Editor e(QStringLiteral("a"));
    e.changed->insert(7);
    EXPECT_TRUE(e.pass().isEmpty());
    EXPECT_TRUE(e.changed->empty());
    // The queue belongs to MessageCenter, not to the editor, so a message left here would upset
    // the exact queue counts other tests expect.
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
}

TEST(LineHighlighterTest, OpeningACommentCarriesItDown) {
    Editor e(QStringLiteral("a\nb\nc -->\nd\ne"));
    e.markAll();
    e.pass();
    e.edit(0, 0, QStringLiteral("<!--"));
    EXPECT_EQ(e.pass(), QStringList({"1:0", "1:1", "1:2", "1:3"}));
    EXPECT_EQ(e.contextOf(0), QStringLiteral("Comment"));
    EXPECT_EQ(e.contextOf(1), QStringLiteral("Comment"));
    EXPECT_EQ(e.contextOf(2), QStringLiteral("-"));
    EXPECT_TRUE(e.owner->invalidated.contains(3));
    EXPECT_EQ(e.doc.lines.getLine(2)->Words().front().textColor, 0x808080u);

    // Closing it again releases the lines that were inside.
    e.edit(0, 4, QString());
    EXPECT_EQ(e.pass(), QStringList({"1:0", "1:1", "1:2"}));
    EXPECT_EQ(e.contextOf(1), QStringLiteral("-"));
    EXPECT_EQ(e.doc.lines.getLine(1)->Words().front().textColor, 0u);
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
}

TEST(LineHighlighterTest, UnclosedCommentColoursToTheEnd) {
    Editor e(QStringLiteral("x\ny\nz"));
    e.markAll();
    e.pass();
    e.edit(0, 0, QStringLiteral("<!--"));
    EXPECT_EQ(e.pass(), QStringList({"1:0", "1:1", "1:2"}));
    EXPECT_TRUE(e.changed->empty());
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
}

TEST(LineHighlighterTest, FoldFollowsAChangedBlockStart) {
    Editor e(QStringLiteral("<div>\na\n</div>\nb"));
    e.owner->folding = true;
    e.markAll();
    e.pass();
    ASSERT_TRUE(e.doc.lines.getLine(0)->isBlockStart);
    ASSERT_TRUE(e.doc.lines.getLine(2)->isBlockEnd);
    e.doc.lines.toggleLineFolding(0);
    EXPECT_FALSE(e.doc.lines.getLine(2)->visible);
    // A typed character breaks the block-start marker: the fold opens.
    e.edit(1, 0, QStringLiteral("x"));
    // The edit alone leaves the fold shut, since the block markers here come from colouring; the
    // pass that follows finds the marker gone and opens it.
    EXPECT_TRUE(e.doc.lines.getLine(0)->folded);
    e.pass();
    EXPECT_TRUE(e.doc.lines.getLine(2)->visible);
    EXPECT_FALSE(e.doc.lines.getLine(0)->folded);

    // Without folding no fold state is touched.
    Editor off(QStringLiteral("<div>\na\n</div>\nb"));
    off.markAll();
    off.pass();
    off.doc.lines.toggleLineFolding(0);
    off.edit(1, 0, QStringLiteral("x"));
    off.pass();
    EXPECT_TRUE(off.doc.lines.getLine(0)->folded);
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
}

// Folding is off for this owner and no pass follows the edit, so it is the line index that opens
// the block, at the moment it replaces the start line.
TEST(LineHighlighterTest, ResplittingAFoldedLineOpensItsBlock) {
    Editor e(QStringLiteral("<div>\na\n</div>\nb"));
    e.markAll();
    e.pass();
    e.doc.lines.toggleLineFolding(0);
    e.edit(1, 3, QStringLiteral("pan"));  // not a one-character edit: the line is made anew
    EXPECT_TRUE(e.doc.lines.getLine(1)->visible);
    EXPECT_TRUE(e.doc.lines.getLine(2)->visible);
    EXPECT_EQ(e.doc.lines.invisibleLines(), 0);
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
}

TEST(LineHighlighterTest, RunsInSlicesOnTheEventLoop) {
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("<p class=\"x\">line %1 &amp; more</p>").arg(i);
    Editor e(many.join(QLatin1Char('\n')));
    e.highlighter.setSliceBudget(1);
    e.markAll();
    e.highlighter.Run();
    EXPECT_TRUE(e.highlighter.isRunning());
    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    while (e.highlighter.isRunning() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    EXPECT_FALSE(e.highlighter.isRunning());
    EXPECT_GT(turns, 1);
    // One entry a line: no line is lost or reported twice where one slice stops and the next goes
    // on.
    EXPECT_EQ(e.log.log.size(), 3000);
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
}

}  // namespace

namespace {

// Marks changed lines the way the editor control does.
class ChangedLineMarker : public MessageReceiver {
public:
    // Hears only what is sent from now on, so text set earlier has to be marked by hand, as the
    // random test does with markAll. The destructor unregisters it, so MessageCenter keeps no
    // pointer to a dead receiver.
    ChangedLineMarker(LineManager& lines, std::shared_ptr<ChangedLines> changed)
        : lines(lines), changed(std::move(changed)) {
        MessageCenter::registerForMessage(this, &lines);
    }
    ~ChangedLineMarker() override { MessageCenter::unregisterReceiver(this); }
    void receiveMessage(Message& m) override {
        if (m.Info(1).toInt() == LineManager::LineChanged)
            changed->insert(m.Info(2).toInt());
    }
    LineManager& lines;
    std::shared_ptr<ChangedLines> changed;
};

// The reference result: a new document coloured from the top, each line starting in the context
// the line above returned. The context is left out for an empty line, so a difference there does
// not count.
QStringList colouredFresh(const HighlightDefinition& definition, const QString& text) {
    Document doc(text);
    QStringList result;
    HighlightContext::Ptr context;
    for (int i = 0; i < doc.lines.Count(); ++i) {
        const auto line = doc.lines.getLine(i);
        context = line->Highlight(&definition, doc.buffer, context, 0);
        result << describe(line->Words()).join(QLatin1Char(' ')) + QStringLiteral(" | ") +
                      (line->length() && line->Context ? line->Context->Name() : QString());
    }
    return result;
}

QStringList colouredLive(const Document& doc) {
    QStringList result;
    for (int i = 0; i < doc.lines.Count(); ++i) {
        const auto line = doc.lines.getLine(i);
        result << describe(line->Words()).join(QLatin1Char(' ')) + QStringLiteral(" | ") +
                      (line->length() && line->Context ? line->Context->Name() : QString());
    }
    return result;
}

// After any edit, a pass of the highlighter leaves every line coloured as
// colouring the whole text afresh does.
TEST(LineHighlighterRandomTest, IncrementalColouringMatchesAFreshColouring) {
    const QStringList pieces = {QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("<b>"),
                                QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("\n"),
                                QStringLiteral("\r\n"), QStringLiteral("</b>"), QStringLiteral("&amp;"),
                                QStringLiteral("<a href=\"u\">")};
    const auto html = htmlDefinition();
    Editor e(QStringLiteral("<p>one</p>\n<!-- two\nthree -->\nfour\n"));
    ChangedLineMarker marker(e.doc.lines, e.changed);
    e.markAll();
    e.pass();
    QRandomGenerator random(1216);
    for (int round = 0; round < 1500; ++round) {
        const int length = e.doc.buffer.Length();
        const int offset = int(random.bounded(length + 1));
        // One round in three removes up to 7 units, cut off at the end of the text: at offset 10
        // of 12 a draw of 5 removes 2.
        const int removed = random.bounded(3) == 0 ? std::min(length - offset, int(random.bounded(8))) : 0;
        const QString inserted = random.bounded(4) == 0 ? QString() : pieces[int(random.bounded(pieces.size()))];
        if (removed <= 0 && inserted.isEmpty())
            continue;
        e.doc.replace(offset, removed, inserted);
        // The marker has already filled the set during the replace, so the marking done by
        // Editor::edit is not used here: a line the index fails to announce would show up as a
        // stale colour.
        e.highlighter.runToEnd();
        const QString text = e.doc.buffer.getText(0, e.doc.buffer.Length());
        ASSERT_EQ(colouredLive(e.doc).join(QLatin1Char('\n')).toStdString(),
                  colouredFresh(*html, text).join(QLatin1Char('\n')).toStdString())
            << "round " << round << " text " << text.toStdString();
    }
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
}

}  // namespace
