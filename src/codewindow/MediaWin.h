#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>

class BevelHeader;
class PillArrow;
class QLabel;
class QMediaPlayer;
class QAudioOutput;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class QVideoWidget;

// The viewer of one picture, sound or movie of the source folder.
class MediaWin : public QWidget {
    Q_OBJECT
public:
    explicit MediaWin(QWidget* parent = nullptr);
    ~MediaWin() override;

    // Opens the file in a media window by kind ("image", "audio", "video",
    // letter case ignored): an open window on the same file comes forward;
    // a file that does not load gives the cannot-open warning and no window.
    // A movie's window shows once its size is known.
    static void open(const QString& file, const QString& kind);
    // The open media windows.
    static QList<MediaWin*> windows();
    // How long a movie may take to report its size (tests shorten it).
    static std::chrono::milliseconds loadLimit;

    void Populate(const QString& status);
    void BuildFPathMenu();
    void BarPathBtn_MouseUp();

    QString mediafile;
    QMenu* FPathMenu = nullptr;

    QWidget* MediaBG = nullptr;
    QLabel* MediaCanvas = nullptr;
    QWidget* MediaPlayer = nullptr;  // the video area and the control bar
    QVideoWidget* Video = nullptr;
    QWidget* ControlBar = nullptr;
    BevelHeader* BarPath = nullptr;
    PillArrow* BarPathBtn = nullptr;
    BevelHeader* BarEmpty = nullptr;
    QMediaPlayer* player = nullptr;

    QString statusText() const;
    // The window's content below its menubar.
    QSize contentSize() const;

Q_SIGNALS:
    // A movie or sound is shown, or did not load (the window is going).
    void loaded();
    void failed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool showPicture(const QString& sizeText);
    void startMovie(bool video, const QString& sizeText);
    void fail();
    void resizeContent(int width, int height);
    void finish(const QString& status);

    QAudioOutput* m_audio = nullptr;
    QPushButton* m_play = nullptr;
    QSlider* m_position = nullptr;
    QTimer* m_timeout = nullptr;
    bool m_done = false;
    QWidget* m_content = nullptr;
    class QMenuBar* m_menuBar = nullptr;
    int m_top = 0;
};
