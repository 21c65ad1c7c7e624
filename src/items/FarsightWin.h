#pragma once

#include "core/XmlRef.h"

#include <QWidget>
#include <functional>
#include <optional>

class ProjectDocument;
class QComboBox;
class QLineEdit;
class QPushButton;

// The internet search window: a site, keywords, and either a search in the
// browser or a new workshop link item holding the query address.
class FarsightWin : public QWidget {
    Q_OBJECT
public:
    explicit FarsightWin(QWidget* parent = nullptr);
    ~FarsightWin() override;

    QComboBox* SitesPMenu = nullptr;
    QLineEdit* SearchField = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* SearchBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The project window a saved search goes to.
    struct Target {
        QWidget* window = nullptr;  // the sheet's parent
        XmlRef workshop;            // its Workshop element
        ProjectDocument* project = nullptr;
    };
    // Finds the last open project window; set by the project window. Empty,
    // or no value returned: no project is open.
    static inline std::function<std::optional<Target>()> findProjectWindow;

    // The tool command: brings the open search window forward, else creates
    // and shows one. Returns it.
    static FarsightWin* showSearch();

    void SaveBtn_Action();
    void SearchBtn_Action();
    void CancelBtn_Action();
    bool Event_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The query address of the selected site for the keywords.
    QString GetQueryString(const QString& keywords) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool keywordsGiven() const;
    bool m_registered = false;
};
