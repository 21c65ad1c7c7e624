#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

// The box of a page's own alert(), confirm() or prompt(): the page's words
// under its name, a text field for a prompt, and, for a page that shows box
// after box, a check box that stops its boxes. Shown through Prompts, so
// tests answer it like any other modal window.
class PageBox : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Alert, Confirm, Prompt };
    // The most of a page's words the box shows.
    static constexpr qsizetype kMaxShown = 3000;

    PageBox(Kind kind, const QString& pageName, const QString& message, const QString& value, bool offerStop,
            QWidget* parent = nullptr);

    // Whether the user asked to stop the page's boxes (false where not offered).
    bool stopsBoxes() const;
    // The prompt's text.
    QString text() const;

    QLabel* Message = nullptr;
    QLineEdit* Field = nullptr;      // prompts only
    QCheckBox* StopBoxes = nullptr;  // when offered only

protected:
    void showEvent(QShowEvent* event) override;
};
