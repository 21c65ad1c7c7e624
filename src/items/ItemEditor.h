#pragma once

#include "items/ItemResult.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

class ProjectDocument;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The frame every item editor shares: a fixed-size window-modal dialog with
// the basic menubar, the Save (default) and Cancel buttons at the bottom
// right in the desktop's order, Ctrl+W closing it as Cancel does, and the alerts and the broadcast
// of a save. Save runs save(); the subclass writes the document through its
// headless operation and calls finishSave().
class ItemEditor : public QDialog {
    Q_OBJECT
public:
    // The project whose document the editor changes; marked modified when a
    // change could not be reported by broadcast. May stay null.
    ProjectDocument* project = nullptr;

    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The buttons' handlers.
    void SaveBtn_Action();
    void CancelBtn_Action();

    // The window's key handler: Ctrl+W closes as Cancel. Returns false for
    // every key, so no key is marked as handled.
    bool Event_KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The open event, run at the end of construction, before any opener
    // sets a value: installs the basic menubar again and applies the
    // editor's presets.
    void Event_Open();

    // The class name used in the alerts ("TPageWin").
    QString className() const { return m_className; }

protected:
    // size is the content area of the layout; the menubar sits above it.
    ItemEditor(QWidget* parent, const QString& className, const QSize& size, int buttonsTop,
               int saveLeft);

    virtual void save() = 0;
    // The editor's presets, applied by Event_Open.
    virtual void applyPresets() {}

    // Child controls placed at fixed positions in the content area.
    QLabel* addLabel(const QString& name, const QString& text, const QRect& place);
    // alertName: the name the editor's refusals give the field, so a refusal
    // that names it puts the focus there.
    QLineEdit* addField(const QString& name, const QRect& place, const QString& alertName = QString());
    QComboBox* addPopup(const QString& name, const QRect& place);
    // Tab visits the fields in this order, then the buttons; the first
    // field has the focus when the editor opens.
    void setFieldOrder(std::initializer_list<QWidget*> fields);
    QWidget* content() const { return m_content; }

    // "ERROR Accessing XML Database in <class>.<routine>".
    void reportDatabaseError(const QString& routine) const;
    // "Error in <class>.<routine>".
    void reportRoutineError(const QString& routine) const;
    // Shows the alert, then focuses and selects the first field it names.
    void showRefusal(const Refusal& refusal) const;

    // The shape of every add and update: shows the check's refusal, if any;
    // else runs the write, reports its failure as a database error in
    // <class>.<routine>, or finishes the save with its result.
    void saveChecked(const std::optional<Refusal>& refusal, const QString& routine,
                     const std::function<ItemResult()>& write);

    // Sends the result's broadcast and closes the editor. When nobody heard
    // the broadcast, or delivering it failed, the project is marked modified
    // here.
    void finishSave(const ItemResult& result);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_className;
    QWidget* m_content = nullptr;
    QHash<QString, QLineEdit*> m_named;
};
