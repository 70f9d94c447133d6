// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/screen_context.h"
#include "screen/shown_value.h"
#include "screen/text_controller.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class NotesPanelState;

// The raw editor of the note being read: editing on and off, the question before unsaved
// changes go, saving, and the answers to a save refused as made over an older note.
class RawNoteEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEditingRaw READ isEditingRawNote NOTIFY isEditingRawChanged)
    // A way out of the raw editor found unsaved changes and asks before dropping them.
    Q_PROPERTY(bool isAskingToDiscard READ isAskingToDiscard NOTIFY isAskingToDiscardChanged)
    Q_PROPERTY(
        bool isAskingAboutConflict READ isAskingAboutConflict NOTIFY isAskingAboutConflictChanged)
    Q_PROPERTY(TextController* rawNoteController READ rawNoteController CONSTANT)

public:
    RawNoteEditor(ScreenContext& context, NotesPanelState& panel, QObject* parent = nullptr);

    // "Edit Raw Markdown" and "Cancel Edit".
    Q_INVOKABLE void toggleEditRawNote();
    // "Cancel Edit", Back and Escape in the raw editor: leaves it at once when its text is the
    // note's, else asks.
    Q_INVOKABLE void cancelRawEdit();
    // Every way out of the raw editor asks here first. With unsaved changes it asks "Discard
    // changes?", keeps `wayOut` for the answer and gives true: Discard drops the edit and then
    // runs `wayOut`, Keep Editing forgets it. Otherwise it gives false and the caller goes on.
    bool askBeforeLeavingRawEdit(std::function<void()> wayOut);
    // The answers to that question.
    Q_INVOKABLE void discardRawEdit();
    Q_INVOKABLE void keepRawEdit();
    // The program is quitting and waits for no answer: unsaved changes go without the question.
    void dropRawEditForQuit();
    // The raw editor holds a text other than the note's.
    bool hasUnsavedRawChanges() const;
    // "Save Note".
    Q_INVOKABLE void handleSaveAction();
    // Saves over the version of the note that was loaded, unless `overwrite` says to save
    // whatever is there now.
    QCoro::Task<> saveNoteFileChanges(bool overwrite = false);
    // The answers to "This note was changed elsewhere.": the note as it is now, without the
    // edit; the edit saved over it; or back to the editor.
    Q_INVOKABLE void reloadChangedNote();
    Q_INVOKABLE void overwriteChangedNote();
    Q_INVOKABLE void keepChangedNote();
    // Another note or a folder is shown: the editor is off, its text left for the next edit to
    // replace.
    void stopEditing() { isEditingRawNote_ = false; }
    // Sign-out: no edit and no question.
    void clear();

    bool isEditingRawNote() const { return isEditingRawNote_; }
    bool isAskingToDiscard() const { return isAskingToDiscard_ && isEditingRawNote_; }
    bool isAskingAboutConflict() const { return isAskingAboutConflict_ && isEditingRawNote_; }
    TextController* rawNoteController() { return &rawNoteController_; }

    // Emits what changed since the last redraw.
    void refresh();

signals:
    void isEditingRawChanged();
    void isAskingToDiscardChanged();
    void isAskingAboutConflictChanged();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::Notes, change);
    }
    // Drops the raw edit and any question about it.
    void leaveRawEdit();

    ScreenContext& context_;
    NotesPanelState& panel_;
    TextController rawNoteController_;
    bool isEditingRawNote_ = false;
    bool isAskingToDiscard_ = false;
    // What the user was doing when the question came: it goes on after Discard.
    std::function<void()> pendingWayOut_;
    bool isAskingAboutConflict_ = false;
    ShownValue<bool> shownEditing_;
    ShownValue<bool> shownAskingToDiscard_;
    ShownValue<bool> shownAskingAboutConflict_;
};
