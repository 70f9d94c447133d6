// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "api/api_response.h"
#include "chat/conversation_info.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

// The client of the service's REST interface: the conversation list and its management, the notes
// tree and note files. Every call makes one request to the service origin with the caller's
// headers and turns every outcome into an ApiResponse; none throws, retries or times out.
//
// The object only remembers where requests go. A call copies that at its start, so the object may
// be destroyed while replies are pending; a reply whose network manager is gone never completes.
class ApiService {
public:
    ApiService(QNetworkAccessManager* network, QString baseUrl);

    QCoro::Task<ApiResponse<QList<ConversationInfo>>> fetchConversations(HttpHeaders headers) const;
    // The answer's object, or no data when the service answers the JSON null.
    QCoro::Task<ApiResponse<Json>> createNewConversation(HttpHeaders headers) const;
    QCoro::Task<ApiResponse<>> renameConversation(qint64 conversationId, QString name,
                                                  HttpHeaders headers) const;
    // The tree document (a JSON array), unchanged.
    QCoro::Task<ApiResponse<Json>> fetchNotesTree(HttpHeaders headers) const;
    // The note's markdown text, with its version when the service names one.
    QCoro::Task<ApiResponse<QString>> fetchNoteContent(QString path, HttpHeaders headers) const;
    // With `ifMatch`, the save is made only over that version of the note; otherwise it is
    // answered as a conflict. A success carries the saved version when the service names one.
    QCoro::Task<ApiResponse<>> saveNoteFile(QString path, QString content, HttpHeaders headers,
                                            std::optional<QString> ifMatch = std::nullopt) const;
    // Never replaces a note that exists: that is answered as a conflict.
    QCoro::Task<ApiResponse<>> createNewNote(QString path, QString content,
                                             HttpHeaders headers) const;
    // The answer's object, or no data when the service answers the JSON null.
    QCoro::Task<ApiResponse<Json>> renameNote(QString oldPath, QString newName,
                                              HttpHeaders headers) const;

private:
    QPointer<QNetworkAccessManager> network_;
    QString baseUrl_;
};
