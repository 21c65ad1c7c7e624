#pragma once

#include <QString>

// The choice of a publisher's output folder ("Select Location"): the author
// names the help folder, picks the folder to hold it, settles a clash with an
// item of that name, and the help folder is created. Headless: the folder
// dialog and every question go through Prompts / the alert routines.
struct OutputLocationRequest {
    QString name;           // the help folder name as typed
    QString sourceFolder;   // the project's source folder
    QString projectFile;    // the project file
    // Tessera's single-file volume: the target is the name + ".vv", numbered
    // candidates are "name n.vv", and a free target is not created.
    bool volume = false;
    // Tessera: "Overwrite" renames the old item to the time stamp followed by
    // its name (the stamp's leading blank first), not the other way round.
    bool stampBeforeName = false;
};

struct OutputLocationResult {
    enum class Outcome {
        Unchanged,   // empty or refused name, or the dialog was cancelled
        NoLocation,  // a refusal, "Cancel" at the question or a failure
        Chosen,      // the help folder was created
    };
    Outcome outcome = Outcome::Unchanged;
    QString folder;          // Chosen: the new output folder (the volume's path)
    QString label;           // Chosen: ".../" + parent's name + "/" + name
    // Chosen, a volume: "Overwrite" was answered; the item at `folder` is to
    // be moved to the Trash (trashOutputItem) once the new volume is complete.
    bool replaceExisting = false;
    bool clearName = false;  // the name field is to be emptied and focused
};

// Runs the whole choice. Reads and sets QPGlobals::userpubdir.
OutputLocationResult chooseOutputLocation(const OutputLocationRequest& request);

// "Overwrite": renames the item to its stamped name (QPGlobals::GetTimeStamp
// after the name, or before it) and moves that to the Trash. False when the
// item could not be renamed (`why`, when given, gets the system's reason); a
// failed move to the Trash leaves the stamped item and still counts as done
// (the path is free).
bool trashOutputItem(const QString& path, bool stampBeforeName, QString* why = nullptr);

// True when `folder` is `inner` itself or contains it at any depth
// (canonical paths; a missing path is compared as its cleaned absolute form).
bool pathContains(const QString& folder, const QString& inner);
