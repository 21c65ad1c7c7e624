/*
 * Shows one picture, sound or movie in a window sized to what it holds. open() raises a window
 * already on the file, or makes one and sends it down one of two paths: showPicture() decodes at
 * once, while startMovie() sets up a player and, for a movie, stays hidden until the size arrives.
 * A successful load ends in finish(), which registers, fills and shows the window; a failed one
 * ends in the cannot-open warning. A movie's size, error and time-out signals race, and m_done
 * lets only the first settle the outcome.
 */
#include "codewindow/MediaWin.h"
#include "codewindow/PathMenu.h"

#include "app/BevelHeader.h"
#include "app/MenuBars.h"
#include "app/MenuBar.h"
#include "app/MenuGlobals.h"
#include "app/MenuItems.h"
#include "app/PillArrow.h"
#include "app/WindowList.h"
#include "core/CloseKey.h"
#include "core/FileHelpers.h"
#include "core/QPGlobals.h"

#include <QApplication>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSlider>
#include <QTimer>
#include <QVideoSink>
#include <QVideoWidget>

// Read when a movie starts loading, so a new value does not touch a timer that is already running.
std::chrono::milliseconds MediaWin::loadLimit{10000};

namespace {

constexpr int kBarHeight = 15;
constexpr int kBarNaturalWidth = 250;

void cannotOpen() {
    QPGlobals::AlertWarning(
        QStringLiteral("The selected file cannot be opened."),
        QStringLiteral("The file is either missing, invalid or corrupt. Check to make sure the "
                       "file is a valid file type and has not been moved or deleted."));
}

QString dimensions(int width, int height) {
    return QStringLiteral("W: ") + QString::number(width) + QStringLiteral(",  H: ") +
           QString::number(height) + QStringLiteral(",  ");
}

}  // namespace

MediaWin::MediaWin(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(320, 100);
    // The menubar stands in the window here: the content goes below it.
    m_content = new QWidget(this);
    // Without the basic menus there is no bar and m_top stays 0, so the content starts at the
    // window's top edge.
    if (MenuBasicBuilt()) {
        m_menuBar = MenuBasic().installOn(this);
        m_top = m_menuBar->sizeHint().height();
    }
    m_content->move(0, m_top);
    resizeContent(320, 310);
    MediaBG = new QWidget(m_content);
    MediaBG->setGeometry(0, 20, 320, 290);
    MediaBG->setAutoFillBackground(true);
    QPalette grey = MediaBG->palette();
    grey.setColor(QPalette::Window, QColor(0x99, 0x99, 0x99));
    MediaBG->setPalette(grey);
    MediaCanvas = new QLabel(MediaBG);
    MediaCanvas->setGeometry(12, 10, 296, 256);
    MediaCanvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MediaCanvas->setFocusPolicy(Qt::NoFocus);
    MediaPlayer = new QWidget(MediaBG);
    MediaPlayer->setGeometry(10, 12, 100, 100);
    MediaPlayer->hide();

    BarPath = new BevelHeader(m_content);
    BarPath->setGeometry(-5, 0, 120, 20);
    BarPath->Caption = QStringLiteral("File Path");
    BarPathBtn = new PillArrow(BarPath);
    BarPathBtn->setGeometry(100, 3, 14, 14);
    connect(BarPathBtn, &PillArrow::MouseUp, this, &MediaWin::BarPathBtn_MouseUp);
    BarEmpty = new BevelHeader(m_content);
    BarEmpty->setGeometry(114, 0, 206, 20);
}

// Sizes are given for the content alone and the menubar's height is added here: with m_top at 22,
// a content of 320 by 310 makes a window 332 high.
void MediaWin::resizeContent(int width, int height) {
    m_content->resize(width, height);
    resize(width, height + m_top);
}

void MediaWin::resizeEvent(QResizeEvent* event) {
    // The grey area and the canvas follow every edge, the status bar the
    // right one.
    QWidget::resizeEvent(event);
    // The constructor resizes the window before these children exist, so an event that comes that
    // early has nothing to lay out.
    if (!MediaBG || !BarEmpty)
        return;
    const int w = width();
    // The lower bound of 40 keeps the grey area at least 20 high below the path bar.
    const int h = std::max(height() - m_top, 40);
    m_content->setGeometry(0, m_top, w, h);
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, w, m_top);
    MediaBG->setGeometry(0, 20, w, h - 20);
    // The margins match the sums in showPicture(): 12 on each side makes 24 across, and the 20 of
    // the bar plus 34 makes 54 down.
    MediaCanvas->setGeometry(12, 10, w - 24, h - 20 - 34);
    BarEmpty->setGeometry(114, 0, w - 114, 20);
}

QSize MediaWin::contentSize() const {
    return m_content->size();
}

// Covers windows deleted without being closed; after a normal close the entry has already been
// removed by closeEvent().
MediaWin::~MediaWin() { MenuGlobals::RemoveWindowMenu(this); }

// Asks the application for its top-level widgets, so there is no list of its own to maintain.
// Hidden windows count too, such as a movie still waiting for its size.
QList<MediaWin*> MediaWin::windows() {
    QList<MediaWin*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* media = qobject_cast<MediaWin*>(w))
            list << media;
    return list;
}

QString MediaWin::statusText() const { return BarEmpty->Caption; }

void MediaWin::open(const QString& file, const QString& kind) {
    const QString k = kind.toLower();
    if (k != QLatin1String("image") && k != QLatin1String("audio") && k != QLatin1String("video"))
        return;
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        cannotOpen();
        return;
    }
    for (MediaWin* window : windows()) {
        if (QPGlobals::SameSourceFile(window->mediafile, file)) {
            WindowList::showAndRaise(window);
            return;
        }
    }
    const QString sizeText = QPGlobals::CalcFileSize(qint32(QFileInfo(file).size()));
    auto* window = new MediaWin;
    // The path and the title must be set before loading starts: the loaders read mediafile, and
    // finish() registers the window under its title.
    window->mediafile = QFileInfo(file).absoluteFilePath();
    window->setWindowTitle(QFileInfo(file).fileName());
    if (k == QLatin1String("image")) {
        if (!window->showPicture(sizeText)) {
            // The window was never shown or registered and no player signal is pending, so it can
            // be deleted directly, unlike in fail().
            delete window;
            cannotOpen();
        }
        return;
    }
    window->startMovie(k == QLatin1String("video"), sizeText);
}

bool MediaWin::showPicture(const QString& sizeText) {
    QImageReader reader(mediafile);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    MediaPlayer->hide();
    MediaCanvas->show();
    MediaCanvas->setPixmap(QPixmap::fromImage(picture));
    // A picture of 400 by 300 gives a content of 424 by 354, which leaves the canvas exactly 400
    // by 300. A narrow one still gets 320 and sits at the canvas's top left.
    resizeContent(qMax(320, picture.width() + 24), picture.height() + 54);
    finish(dimensions(picture.width(), picture.height()) + QStringLiteral("Size: ") + sizeText);
    return true;
}

// Builds the player and its control bar for both kinds, then splits: a sound is shown at once, a
// movie only when sized() learns its dimensions.
void MediaWin::startMovie(bool video, const QString& sizeText) {
    MediaCanvas->hide();
    MediaPlayer->show();
    player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    player->setAudioOutput(m_audio);
    ControlBar = new QWidget(MediaPlayer);
    ControlBar->setAutoFillBackground(true);
    m_play = new QPushButton(QStringLiteral("\u25B6"), ControlBar);
    m_play->setFlat(true);
    m_play->setGeometry(0, 0, 20, kBarHeight);
    m_position = new QSlider(Qt::Horizontal, ControlBar);
    // The button only asks for the change; its sign is set from the player's state signal, so it
    // also turns back when playback ends by itself.
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (player->playbackState() == QMediaPlayer::PlayingState)
            player->pause();
        else
            player->play();
    });
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this](auto state) {
        m_play->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("\u275A\u275A")
                                                            : QStringLiteral("\u25B6"));
    });
    connect(player, &QMediaPlayer::durationChanged, m_position,
            [this](qint64 ms) { m_position->setRange(0, int(ms)); });
    connect(player, &QMediaPlayer::positionChanged, m_position, [this](qint64 ms) {
        // While the user drags the handle, playback must not pull it back to the current position.
        if (!m_position->isSliderDown())
            m_position->setValue(int(ms));
    });
    // sliderMoved comes from dragging only, so the setValue() above does not seek the player and
    // set off a loop.
    connect(m_position, &QSlider::sliderMoved, player, [this](int ms) { player->setPosition(ms); });
    // The slider starts at 22, just right of the 20 wide button, and ends 2 short of the bar's
    // edge: a bar of 300 gives it 276.
    const auto placeBar = [this](int width, int top) {
        ControlBar->setGeometry(0, top, width, kBarHeight);
        m_position->setGeometry(22, 0, width - 24, kBarHeight);
    };

    if (!video) {
        // A sound always gets its window, whatever the file holds.
        MediaPlayer->setGeometry(10, 20, 300, kBarHeight);
        placeBar(300, 0);
        resizeContent(qMax(320, kBarNaturalWidth + 20), 100);
        player->setSource(QUrl::fromLocalFile(mediafile));
        finish(QStringLiteral("Size: ") + sizeText);
        player->play();
        // Nothing can fail a sound from here on: the error, status and time-out handlers are
        // connected for movies only.
        m_done = true;
        Q_EMIT loaded();
        return;
    }

    Video = new QVideoWidget(MediaPlayer);
    player->setVideoOutput(Video);
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &MediaWin::fail);
    // The size can come from the video sink or from the metadata, whichever has it first. An empty
    // or invalid size is ignored and the wait goes on; after the first good one, later calls
    // return at once, so the window is not resized again.
    const auto sized = [this, placeBar, sizeText](QSize size) {
        if (m_done || !size.isValid() || size.isEmpty())
            return;
        m_done = true;
        m_timeout->stop();
        Video->setGeometry(0, 0, size.width(), size.height());
        MediaPlayer->setGeometry(10, 12, size.width(), size.height() + kBarHeight);
        placeBar(size.width(), size.height());
        // The extra 58 holds the 20 of the path bar, the 12 above the video and 26 below the
        // controls. A movie of 640 by 480 gives a content of 660 by 553.
        resizeContent(qMax(320, size.width() + 20), size.height() + kBarHeight + 58);
        finish(dimensions(size.width(), size.height()) + QStringLiteral("Size: ") + sizeText);
        Q_EMIT loaded();
    };
    // Queued: the sink signals while it holds the lock videoSize() takes.
    connect(Video->videoSink(), &QVideoSink::videoSizeChanged, this,
            [this, sized] { sized(Video->videoSink()->videoSize()); }, Qt::QueuedConnection);
    // A file that loads but has no video track, such as a sound opened as a movie, fails here
    // instead of waiting for the time-out.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, sized](auto status) {
        if (status == QMediaPlayer::InvalidMedia)
            fail();
        else if (status == QMediaPlayer::LoadedMedia && !player->hasVideo())
            fail();
        else if (status == QMediaPlayer::LoadedMedia)
            sized(player->metaData().value(QMediaMetaData::Resolution).toSize());
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this] { fail(); });
    // The timer runs before the source is set, so a size reported early finds it running and can
    // stop it. Started afterwards, it would be left ticking.
    m_timeout->start(loadLimit);
    player->setSource(QUrl::fromLocalFile(mediafile));
    player->play();
}

void MediaWin::fail() {
    if (m_done)
        return;
    // Set before the player is stopped and the warning shown, because either may bring further
    // signals that would otherwise enter here again.
    m_done = true;
    if (player)
        player->stop();
    Q_EMIT failed();
    cannotOpen();
    MenuGlobals::RemoveWindowMenu(this);
    hide();
    // This can run inside a signal of the player or the timer, both children of the window, so
    // deletion waits for the event loop.
    deleteLater();
}

void MediaWin::finish(const QString& status) {
    MenuGlobals::AddWindowMenu(this, windowTitle());
    Populate(status);
    show();
    raise();
    activateWindow();
}

// Needs mediafile to be set, since the path menu is built from it.
void MediaWin::Populate(const QString& status) {
    BuildFPathMenu();
    BarEmpty->Caption = status;
    BarEmpty->Active();
}

void MediaWin::BuildFPathMenu() {
    // When the file no longer exists no menu is built, and the previous one stays in use.
    if (QMenu* menu = PathMenu::build(mediafile, this)) {
        delete FPathMenu;
        FPathMenu = menu;
    }
}

void MediaWin::BarPathBtn_MouseUp() {
    if (FPathMenu)
        FPathMenu->popup(QCursor::pos());
}

void MediaWin::keyPressEvent(QKeyEvent* event) {
    if (isCloseKey(event->key(), event->modifiers())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MediaWin::event(QEvent* event) {
    if (claimCloseKey(event))
        return true;
    return QWidget::event(event);
}

// Stops the sound before the window goes; as WA_DeleteOnClose is set, accepting the event also
// frees the window.
void MediaWin::closeEvent(QCloseEvent* event) {
    if (player)
        player->stop();
    MenuGlobals::RemoveWindowMenu(this);
    event->accept();
}

void MediaWin::changeEvent(QEvent* event) {
    // The bars are drawn active or disabled along with the window, and the arrow is repainted to
    // follow them.
    if (event->type() == QEvent::ActivationChange) {
        const bool active = isActiveWindow();
        for (BevelHeader* bar : {BarPath, BarEmpty})
            active ? bar->Active() : bar->Disabled();
        BarPathBtn->update();
    }
    QWidget::changeEvent(event);
}
