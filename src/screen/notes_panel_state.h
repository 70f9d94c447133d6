// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "notes/notes_service.h"
#include "screen/note_reader.h"
#include "screen/notes_browser.h"
#include "screen/raw_note_editor.h"
#include "screen/screen_context.h"
#include "screen/shown_value.h"

#include <QObject>

#include <functional>

// The notes panel: open or closed, widened or not, the header's title and buttons, and the Back
// history. It owns the three parts that the views bind to: the folder browser, the note being
// read and the raw editor.
class NotesPanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(Location location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // Whether a tap on the title renames the note or the folder shown.
    Q_PROPERTY(bool canRenameFromTitle READ canRenameFromTitle NOTIFY canRenameFromTitleChanged)
    Q_PROPERTY(bool showEditButton READ showEditButton NOTIFY showEditButtonChanged)
    Q_PROPERTY(bool showSaveButton READ showSaveButton NOTIFY showSaveButtonChanged)
    Q_PROPERTY(NotesBrowser* browser READ browser CONSTANT)
    Q_PROPERTY(NoteReader* reader READ reader CONSTANT)
    Q_PROPERTY(RawNoteEditor* editor READ editor CONSTANT)

public:
    enum class Location { Root, Folder, Note, Memory };
    Q_ENUM(Location)

    explicit NotesPanelState(ScreenContext& context, QObject* parent = nullptr);

    // The app bar's notes button: opens or closes the panel.
    Q_INVOKABLE void toggleNotesPanel();
    // The panel's drawer closed by itself (a click outside it, Escape). Unsaved changes in the
    // raw editor ask first, and the panel stays open until the user says Discard.
    Q_INVOKABLE void closeNotesPanel();
    void openNotesPanel();
    Q_INVOKABLE void goBackInNotesPanel();
    Q_INVOKABLE void toggleNotesPanelExpand();
    Q_INVOKABLE void renameFromTitle();
    // Records where the user is, for Back to return to.
    void pushLocation();
    // Every link of every markdown view, in notes and in chat messages.
    void handleLinkTap(const QString& target) { reader_.handleLinkTap(target); }
    // The screen's ways out (sign-out, another conversation, closing the window) ask the raw
    // editor first; see RawNoteEditor::askBeforeLeavingRawEdit.
    bool askBeforeLeavingRawEdit(std::function<void()> wayOut) {
        return editor_.askBeforeLeavingRawEdit(std::move(wayOut));
    }
    void dropRawEditForQuit() { editor_.dropRawEditForQuit(); }
    // Sign-out: every notes field back to its start, the history emptied.
    void clearNotesState();
    // After an action failed unexpectedly: no spinner stays on.
    void settle();
    // Moves on at sign-out: replies to the previous user's requests are dropped.
    quint64 session() const { return session_; }

    bool isOpen() const { return isNotesPanelOpen_; }
    bool isExpanded() const { return isNotesPanelExpanded_; }
    Location location() const;
    QString title() const;
    bool canRenameFromTitle() const;
    bool showEditButton() const;
    bool showSaveButton() const;
    NotesBrowser* browser() { return &browser_; }
    NoteReader* reader() { return &reader_; }
    RawNoteEditor* editor() { return &editor_; }

    // Emits what changed since the last redraw.
    void refresh();

signals:
    void isOpenChanged();
    void isExpandedChanged();
    void locationChanged();
    void titleChanged();
    void canRenameFromTitleChanged();
    void showEditButtonChanged();
    void showSaveButtonChanged();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::Notes, change);
    }
    void navigateToLocation(const QString& location);

    ScreenContext& context_;
    bool isNotesPanelOpen_ = false;
    bool isNotesPanelExpanded_ = false;
    // The view's drawer closed while the panel stays open: the next redraw tells it again.
    bool reopen_ = false;
    NotesNavigationStack notesNavigationStack_;
    quint64 session_ = 0;
    NotesBrowser browser_;
    NoteReader reader_;
    RawNoteEditor editor_;
    ShownValue<bool> shownOpen_;
    ShownValue<bool> shownExpanded_;
    ShownValue<Location> shownLocation_;
    ShownValue<QString> shownTitle_;
    ShownValue<bool> shownCanRename_;
    ShownValue<bool> shownEditButton_;
    ShownValue<bool> shownSaveButton_;
};
