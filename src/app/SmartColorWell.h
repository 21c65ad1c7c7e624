#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;

// A colour well: shows one colour in a bevelled inset box. A click, or Space
// or Return while it has the focus, opens the colour picker; a press in the colour box with Ctrl or Alt held (or always
// with EnableColorDrag) drags the colour out as hexadecimal text; text
// dropped on the well sets its colour.
class SmartColorWell : public QWidget {
    Q_OBJECT
public:
    explicit SmartColorWell(QWidget* parent = nullptr);

    QString PickerPromptText;
    int Margin = 0;
    bool AlsoDimColor = false;
    bool EnableColorDrag = false;
    qint32 dspindex = 0;

    void setColor(const QColor& color);
    QColor getColor() const { return ColorSelected; }
    // Shows the picker (through Prompts::runModal) and takes the colour the
    // user confirms there.
    void pickColor();
    QString getColorAsHexString() const;
    void setColorFromHexString(const QString& text);
    QString getColorAsHTMLString() const;
    void setColorFromHTMLString(const QString& text);

    // The set-up of the opening (also run on the first show).
    void Open();

    // Makes the label the well's caption: Alt and its mnemonic focus the well
    // (the label's text is plain; an "&" in it stays one).
    void setCaption(QLabel* label);
    // Gives each well caption in the window that has no mnemonic a letter
    // that neither the taken captions nor the window's other captions use.
    static void markCaptions(QWidget* window, const QStringList& taken);

    // Conversions.
    static QColor integer2Color(qint64 n);
    static int color2Integer(const QColor& color);
    // The hexadecimal number the text begins with, 0 when none; kept to 24 bits.
    static qint64 readHex(const QString& text);

    // The well's image at its size in the current state.
    QImage render() const;
    bool pressedLook() const { return mouseDownAndWithin; }
    // The image shown while the picker was last open (tests).
    QImage pickerLook;

    // Starts a colour drag (text, outline in window coordinates). Replaceable
    // so tests need no drag and drop session.
    std::function<void(const QString& text, const QRect& outline)> dragStarter;

    QSize sizeHint() const override { return {80, 20}; }

Q_SIGNALS:
    void Opened();
    void ColorChange(const QColor& color);
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);
    void Paint(QPainter* painter);

protected:
    QColor ColorSelected = QColor(0, 0, 0);
    bool mouseDownAndWithin = false;
    int mouseDownX = 0;
    int mouseDownY = 0;
    bool mouseDownWithinColorBox = false;
    bool draggedColorBox = false;

    void draw();
    bool withinColorBox(int x, int y) const;
    bool withinControl(int x, int y) const;

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_opened = false;
    bool m_pressedForPicker = false;
};
