// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/chat_screen_state.h"
#include "screen/chat_timeline.h"
#include "screen/connection_status.h"
#include "screen/conversation_list_model.h"
#include "screen/conversations_state.h"
#include "screen/input_dialog_state.h"
#include "screen/memory_list_model.h"
#include "screen/message_list_model.h"
#include "screen/note_chunk_model.h"
#include "screen/note_list_model.h"
#include "screen/notes_panel_state.h"
#include "screen/notification_service.h"
#include "screen/sign_in_state.h"
#include "screen/text_controller.h"
#include "screen/text_finder.h"
#include "screen/text_selection_service.h"

#include <QtQml/qqml.h>

// The screen's objects as QML sees them: typed, made by the program only.

struct ChatScreenStateForeign {
    // Q_GADGET lets moc read the QML macros of a plain struct without making it a QObject.
    // QML_FOREIGN then registers the class it names instead of this struct, so that class's own
    // header can do without QML macros and nobody needs an instance of the struct.
    Q_GADGET
    QML_FOREIGN(ChatScreenState)
    QML_NAMED_ELEMENT(ChatScreenState)
    QML_UNCREATABLE("The program makes the screen state")
};

// The text in QML_UNCREATABLE is the error QML reports when a document tries to create the
// element. The type can still be named for properties and enums.
struct TextControllerForeign {
    Q_GADGET
    QML_FOREIGN(TextController)
    QML_NAMED_ELEMENT(TextController)
    QML_UNCREATABLE("The screen owns its text inputs")
};

// QML_NAMED_ELEMENT gives the name seen by QML. Plain QML_ELEMENT would take the name of the
// struct, so documents would have to write NotificationServiceForeign.
struct NotificationServiceForeign {
    Q_GADGET
    QML_FOREIGN(NotificationService)
    QML_NAMED_ELEMENT(NotificationService)
    QML_UNCREATABLE("The screen owns its notifications")
};

struct TextSelectionServiceForeign {
    Q_GADGET
    QML_FOREIGN(TextSelectionService)
    QML_NAMED_ELEMENT(TextSelectionService)
    QML_UNCREATABLE("The screen owns the quote button")
};

struct InputDialogStateForeign {
    Q_GADGET
    QML_FOREIGN(InputDialogState)
    QML_NAMED_ELEMENT(InputDialogState)
    QML_UNCREATABLE("The screen owns its dialogs")
};

struct SignInStateForeign {
    Q_GADGET
    QML_FOREIGN(SignInState)
    QML_NAMED_ELEMENT(SignInState)
    QML_UNCREATABLE("The screen owns its areas")
};

// A further class needs its own struct of this shape, and a header that defines the class in full:
// the registration reads its meta-object, so a forward declaration is not enough.
struct ConversationsStateForeign {
    Q_GADGET
    QML_FOREIGN(ConversationsState)
    QML_NAMED_ELEMENT(ConversationsState)
    QML_UNCREATABLE("The screen owns its areas")
};

struct ChatTimelineForeign {
    Q_GADGET
    QML_FOREIGN(ChatTimeline)
    QML_NAMED_ELEMENT(ChatTimeline)
    QML_UNCREATABLE("The screen owns its areas")
};

struct ConnectionStatusForeign {
    Q_GADGET
    QML_FOREIGN(ConnectionStatus)
    QML_NAMED_ELEMENT(ConnectionStatus)
    QML_UNCREATABLE("The screen owns its areas")
};

struct NotesPanelStateForeign {
    Q_GADGET
    QML_FOREIGN(NotesPanelState)
    QML_NAMED_ELEMENT(NotesPanelState)
    QML_UNCREATABLE("The screen owns its areas")
};

// No include above bears the name of this class, nor of the two after it. Their definitions arrive
// through one of the other headers, so removing an include that looks unused can break these three
// structs.
struct NotesBrowserForeign {
    Q_GADGET
    QML_FOREIGN(NotesBrowser)
    QML_NAMED_ELEMENT(NotesBrowser)
    QML_UNCREATABLE("The notes panel owns its parts")
};

struct NoteReaderForeign {
    Q_GADGET
    QML_FOREIGN(NoteReader)
    QML_NAMED_ELEMENT(NoteReader)
    QML_UNCREATABLE("The notes panel owns its parts")
};

struct RawNoteEditorForeign {
    Q_GADGET
    QML_FOREIGN(RawNoteEditor)
    QML_NAMED_ELEMENT(RawNoteEditor)
    QML_UNCREATABLE("The notes panel owns its parts")
};

// With the class registered, a QML property can be declared as ConversationListModel instead of a
// generic object, and tools such as qmllint can check the members used on it.
struct ConversationListModelForeign {
    Q_GADGET
    QML_FOREIGN(ConversationListModel)
    QML_NAMED_ELEMENT(ConversationListModel)
    QML_UNCREATABLE("The conversations area owns its list")
};

struct MessageListModelForeign {
    Q_GADGET
    QML_FOREIGN(MessageListModel)
    QML_NAMED_ELEMENT(MessageListModel)
    QML_UNCREATABLE("The timeline owns its list")
};

struct NoteListModelForeign {
    Q_GADGET
    QML_FOREIGN(NoteListModel)
    QML_NAMED_ELEMENT(NoteListModel)
    QML_UNCREATABLE("The notes panel owns its list")
};

struct NoteChunkModelForeign {
    Q_GADGET
    QML_FOREIGN(NoteChunkModel)
    QML_NAMED_ELEMENT(NoteChunkModel)
    QML_UNCREATABLE("The notes panel owns its note's pieces")
};

struct MemoryListModelForeign {
    Q_GADGET
    QML_FOREIGN(MemoryListModel)
    QML_NAMED_ELEMENT(MemoryListModel)
    QML_UNCREATABLE("The notes panel owns its memories")
};

struct TextFinderForeign {
    Q_GADGET
    QML_FOREIGN(TextFinder)
    QML_NAMED_ELEMENT(TextFinder)
    QML_UNCREATABLE("Each list owns its finder")
};
