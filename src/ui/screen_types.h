#pragma once

#include "screen/chat_screen_state.h"
#include "screen/input_dialog_state.h"
#include "screen/notification_service.h"
#include "screen/text_controller.h"
#include "screen/text_selection_service.h"

#include <QtQml/qqml.h>

// The screen's objects as QML sees them: typed, made by the program only.

struct ChatScreenStateForeign {
    Q_GADGET
    QML_FOREIGN(ChatScreenState)
    QML_NAMED_ELEMENT(ChatScreenState)
    QML_UNCREATABLE("The program makes the screen state")
};

struct TextControllerForeign {
    Q_GADGET
    QML_FOREIGN(TextController)
    QML_NAMED_ELEMENT(TextController)
    QML_UNCREATABLE("The screen owns its text inputs")
};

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
