/*
 * Tests saving to disk and printing. The save tests write into a temporary directory and compare
 * the file's bytes and the dirty state, for a success and for failures that must leave existing
 * files alone. The print tests call DrawBlock page by page, each time starting after the line the
 * last call returned. The long print test then reads the line numbers back from the PDF, for which
 * the pdftotext program must be installed.
 */
#include "FieldTestSupport.h"

#include "editor/control/CodeEditFieldPrinter.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

class SaveTest : public FieldTest {
protected:
    // The directory and its files are removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    static QByteArray read(const QString& file) {
        QFile f(file);
        // The marker text keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(SaveTest, SavingWritesTheTextAndMarksItSaved) {
    field->setText(QStringLiteral("a\r\nb\n"));
    field->type(QStringLiteral("x"));
    ASSERT_TRUE(field->IsDirty());
    EXPECT_TRUE(field->Save(path("page.html"), QStringLiteral("UTF-8")));
    // The typed character goes in at the start, and both kinds of line break reach the file
    // unchanged.
    EXPECT_EQ(read(path("page.html")), QByteArray("xa\r\nb\n"));
    EXPECT_FALSE(field->IsDirty());
    EXPECT_FALSE(field->lineManager()->getLine(0)->isDirty);
}

TEST_F(SaveTest, AnUnwritablePathLeavesTheDocumentDirty) {
    // An ordinary file stands where the path needs a directory, so opening the target fails
    // whatever rights the user has.
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    field->setText(QStringLiteral("abc"));
    field->type(QStringLiteral("x"));
    EXPECT_FALSE(field->Save(path("file/page.html"), QStringLiteral("UTF-8")));
    EXPECT_TRUE(field->IsDirty());
    EXPECT_FALSE(field->lastSaveError().isEmpty());
    EXPECT_EQ(read(path("file")), QByteArray());
}

TEST_F(SaveTest, ACharacterTheSetCannotHoldWritesNothing) {
    QFile old(path("page.html"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    field->setText(QStringLiteral("price: "));
    // The euro sign has no place in ISO-8859-1, so the text cannot be encoded.
    field->AppendText(QString(QChar(0x20AC)));
    EXPECT_FALSE(field->Save(path("page.html"), QStringLiteral("ISO-8859-1")));
    EXPECT_TRUE(field->IsDirty());
    // The old content survives only if the encoding is checked before the file is truncated.
    EXPECT_EQ(read(path("page.html")), QByteArray("old"));
    EXPECT_FALSE(field->Save(path("new.html"), QStringLiteral("ISO-8859-1")));
    EXPECT_FALSE(QFile::exists(path("new.html")));
}

class PrintTest : public FieldTest {};

TEST_F(PrintTest, PagesFollowEachOtherWithoutCuttingALine) {
    field->setTextFont(QStringLiteral("DejaVu Sans Mono"));
    field->setTextSize(12);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    // The fraction is dropped, so rows are counted in whole pixels.
    const int h = int(QFontMetricsF(font).height());
    const int height = 700;
    const int rowsPerPage = height / h;
    const int longLine = rowsPerPage - 3;  // starts with two rows left on page 1
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines << (i == longLine ? QString(40, QLatin1Char('w')).split(QString()).join(QStringLiteral(" ")).repeated(2)
                                : QStringLiteral("alpha beta"));
    field->setText(lines.join(QLatin1Char('\n')));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    std::vector<int> lastOfPage;
    {
        // The inner scope ends the painter and then the writer, so the PDF is complete before it
        // is read back.
        QPdfWriter writer(pdf);
        // At 72 dots per inch one unit is one point, so the 400 by 700 block fits on an A4 page.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        auto printer = field->CodeEditFieldPrinter(painter);
        int next = 0;
        while (lastOfPage.size() < 10) {
            const int last = printer->DrawBlock(20, 20, 400, height, std::make_pair(next, 149), true, true);
            ASSERT_GE(last, next);  // every call makes progress
            lastOfPage.push_back(last);
            if (last >= 149)
                break;
            writer.newPage();
            next = last + 1;
        }
    }
    ASSERT_EQ(lastOfPage.size(), 3u);
    EXPECT_EQ(lastOfPage[0], longLine - 1);  // the long line waits for page 2

    QStringList numbers;
    for (int page = 1; page <= 3; ++page) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                 QString::number(page), QStringLiteral("-l"),
                                                 QString::number(page), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QStringList pageNumbers;
        static const QRegularExpression number(QStringLiteral("^\\s*(\\d+)\\b"));
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const auto m = number.match(line);
            if (m.hasMatch())
                pageNumbers << m.captured(1);
        }
        ASSERT_FALSE(pageNumbers.isEmpty()) << "page " << page;
        if (page == 2) {
            // Lines count from 0 but are printed from 1, hence the + 1.
            EXPECT_EQ(pageNumbers.first().toInt(), longLine + 1);
        }
        EXPECT_EQ(pageNumbers.last().toInt(), lastOfPage[size_t(page - 1)] + 1);
        numbers << pageNumbers;
    }
    // Exactly 150 numbers in order means no line is lost or repeated at a page break, and the
    // wrapped rows of the long line carry no number.
    ASSERT_EQ(numbers.size(), 150);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(numbers[i].toInt(), i + 1);
}

TEST_F(PrintTest, AFirstLineTallerThanThePageIsPrintedClipped) {
    field->setText(QString(2000, QLatin1Char('x')) + QStringLiteral("\nnext"));
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    auto printer = field->CodeEditFieldPrinter(painter);
    // Returning 0 counts the clipped line as printed, so a caller that continues at last + 1 moves
    // on instead of trying it forever.
    EXPECT_EQ(printer->DrawBlock(0, 0, 200, 100, std::nullopt, true, false), 0);
    EXPECT_EQ(printer->DrawBlock(0, 0, 200, 100, std::make_pair(1, 1), true, false), 1);
    // A range past the last line prints to the end and returns its own end.
    EXPECT_EQ(printer->DrawBlock(0, 0, 200, 100, std::make_pair(1, 5), false, true), 5);
}
