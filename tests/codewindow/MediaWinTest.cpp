/*
 * These tests open media files through MediaWin::open and compare the resulting window with fixed
 * sizes, positions and status text. Each test writes its input into a temporary folder or takes a
 * fixture, opens it as an image, a video or a sound, then finds the window in the static list
 * MediaWin::windows(). Pictures and sounds are checked straight after the open, while movies need
 * the event loop to run first. The window list and the load limit are shared by the whole process,
 * so they are cleared and reset after each test.
 */
#include "codewindow/MediaWin.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDataStream>
#include <QImage>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MediaWinTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (MediaWin* w : MediaWin::windows())
            delete w;
        // Delivers deletions still pending from deleteLater, so that none reaches into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // One test lowers this static limit; without the reset its value would carry over to later
        // tests.
        MediaWin::loadLimit = std::chrono::milliseconds(10000);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Destroyed with the fixture, after TearDown, so the windows are gone before their files.
    QTemporaryDir dir;
};

// Runs the event loop until the condition holds or the time is up.
template <typename F>
bool waitFor(F condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before any events run, and a single pass may overrun the time
    // slightly.
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met during the last pass still counts.
    return condition();
}

void key(QWidget* w, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, modifiers, "w");
    QCoreApplication::sendEvent(w, &press);
}

MediaWin* windowOn(const QString& file) {
    // Matches the path string exactly, so callers must pass the same spelling they opened.
    for (MediaWin* w : MediaWin::windows())
        if (w->mediafile == file)
            return w;
    return nullptr;
}

QByteArray wav(int samples) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 8000 samples give 36 + 16000 = 16036 in a
    // file of 16044 bytes.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // Plain PCM, one channel, 8000 samples a second of 2 bytes each, hence 16000 bytes a second.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i)
        out << qint16((i % 40) * 500 - 10000);
    return data;
}

}  // namespace

TEST_F(MediaWinTest, PicturesAreSizedByTheirPictures) {
    const struct {
        int w, h;
        QSize window;
    } cases[] = {{100, 50, {320, 104}}, {800, 600, {824, 654}}};
    for (const auto& c : cases) {
        QImage picture(c.w, c.h, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString file = path(QString("p%1.png").arg(c.w));
        ASSERT_TRUE(picture.save(file));
        MediaWin::open(file, "image");
        MediaWin* window = windowOn(file);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->contentSize(), c.window);
        EXPECT_EQ(window->MediaCanvas->pixmap().size(), QSize(c.w, c.h));
        // Only the start is compared, as the size of the saved PNG depends on the encoder.
        EXPECT_TRUE(window->statusText().startsWith(
            QString("W: %1,  H: %2,  Size: ").arg(c.w).arg(c.h)));
        EXPECT_FALSE(window->MediaPlayer->isVisible());
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(MediaWin::windows().size(), 2);
    // Opening the same path again, with the type in capitals, must not add a window.
    MediaWin::open(path("p100.png"), "IMAGE");
    EXPECT_EQ(MediaWin::windows().size(), 2);
    // The path menu lists the enclosing folders, innermost first.
    MediaWin* first = windowOn(path("p100.png"));
    ASSERT_NE(first->FPathMenu, nullptr);
    EXPECT_EQ(first->FPathMenu->actions().first()->text(), QFileInfo(dir.path()).fileName());
    EXPECT_EQ(first->FPathMenu->actions().last()->text(), "/");
}

TEST_F(MediaWinTest, AMotionJpegMovieGetsItsPlayerSize) {
    MediaWin::open(testfiles::fixture("media/test-160x120.avi"), "video");
    ASSERT_EQ(MediaWin::windows().size(), 1);
    MediaWin* window = MediaWin::windows().first();
    bool loaded = false;
    QObject::connect(window, &MediaWin::loaded, [&] { loaded = true; });
    // The signal is connected only after the open, so a visible window also counts as loaded. The
    // wait outlasts the default limit of 10000 ms.
    ASSERT_TRUE(waitFor([&] { return loaded || window->isVisible(); }, 12000));
    EXPECT_EQ(window->MediaPlayer->size(), QSize(160, 135));
    EXPECT_EQ(window->MediaPlayer->mapTo(window->MediaBG->parentWidget(), QPoint(0, 0)), QPoint(10, 32));
    EXPECT_EQ(window->contentSize(), QSize(320, 193));
    EXPECT_TRUE(window->statusText().startsWith("W: 160,  H: 120,  Size: "));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MediaWinTest, SoundsAlwaysGetTheAudioWindow) {
    testfiles::write(path("tone.wav"), wav(8000));
    testfiles::write(path("garbage.mp3"), QByteArray(3000, '\x5a'));
    // The second file holds no real sound, yet must get the same window as the first.
    for (const char* name : {"tone.wav", "garbage.mp3"}) {
        MediaWin::open(path(name), "audio");
        MediaWin* window = windowOn(path(name));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->contentSize(), QSize(320, 100));
        EXPECT_EQ(window->MediaPlayer->width(), 300);
        EXPECT_EQ(window->MediaPlayer->mapTo(window->MediaBG->parentWidget(), QPoint(0, 0)), QPoint(10, 40));
        EXPECT_TRUE(window->statusText().startsWith("Size: "));
    }
    EXPECT_EQ(MediaWin::windows().size(), 2);
}

TEST_F(MediaWinTest, AMovieThatDoesNotLoadLeavesNoWindow) {
    // Shorter than the 5000 ms wait below, so the limit can expire while the test is still
    // waiting.
    MediaWin::loadLimit = std::chrono::milliseconds(3000);
    testfiles::write(path("broken.avi"), QByteArray(4000, '\x01'));
    ScriptedPrompts prompts;
    prompts.answer(1);
    MediaWin::open(path("broken.avi"), "video");
    ASSERT_TRUE(waitFor([&] { return !prompts.alerts().empty(); }, 5000));
    EXPECT_EQ(prompts.alerts()[0].message, "The selected file cannot be opened.");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(MediaWin::windows().isEmpty());
}

TEST_F(MediaWinTest, CtrlWClosesTheWindow) {
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path("a.png")));
    MediaWin::open(path("a.png"), "image");
    MediaWin* window = MediaWin::windows().first();
    // The same key without Ctrl comes first, to show that the modifier is what closes the window.
    key(window, Qt::NoModifier);
    EXPECT_TRUE(window->isVisible());
    key(window, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(MediaWin::windows().isEmpty());
}
