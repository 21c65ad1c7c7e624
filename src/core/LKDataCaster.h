#pragma once

#include <QVariantList>

// A window that wants to hear about changes other windows make to the open
// project. Values are read by position; their kinds depend on the code:
// file references are QString absolute paths, elements are XmlRef, texts
// QString, integers int, Booleans bool.
class LKDataReceiver {
public:
    virtual ~LKDataReceiver() = default;
    virtual void LKDataReceive(int code, const QVariantList& values) = 0;
};

// The process-wide broadcast. Used on the main thread only.
namespace LKDataCaster {

// Message codes.
enum : int {
    MsgSourceFileAdded = 100,         // path of the new page; int 1 = add a TOC page
    MsgSourceFileSaved = 101,         // path of the page saved anew
    MsgLinksUpdated = 199,            // old source path; new source path
    MsgTocEntryAdded = 200,           // new page/chapter element; its parent
    MsgTocEntryUpdated = 201,         // edited page/chapter element
    MsgTocEntryMoved = 202,           // edited element; its new parent
    MsgTocEntryDeleted = 203,         // empty text
    MsgProjectReplaced = 204,         // empty text
    MsgWorkItemSaved = 301,           // Category element; bool moved
    MsgWorkCategoryUpdated = 302,     // name; icon number
    MsgWorkCategoryAdded = 303,       // name; icon number; new Category element
    MsgOpenInCodeEditor = 400,        // path of the template file
    MsgPublisherSettingsSaved = 500,  // empty text
};

// Delivers the message to every registered receiver in registration order,
// on the calling thread. The number of receivers is read again before each
// call, so a receiver added during a delivery is called in it too. An
// exception thrown by a receiver ends the delivery and reaches the sender.
void Send(int code, const QVariantList& values);

// Appends the receiver unless it is registered already.
void AddListener(LKDataReceiver* receiver);

// Removes the receiver when it is registered; otherwise does nothing.
// A receiver removes itself before it is destroyed.
void RemoveListener(LKDataReceiver* receiver);

// The registered receivers, in order.
QList<LKDataReceiver*> Listeners();

}  // namespace LKDataCaster
