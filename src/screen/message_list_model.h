// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat/message_service.h"
#include "clock/clock.h"
#include "screen/text_finder.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVariantList>

#include <optional>
#include <vector>

// The message list as the views see it, row 0 the newest entry as in the store. Rows follow the
// store's own change reports: a changed entry becomes one dataChanged naming the roles whose
// values changed (a streamed delta: the text and the revision), a changed list a reconcile by
// entry identity into row inserts and removals. Nothing is ever reset, so the view keeps its
// scroll position and open panels. What a row shows is computed once per entry revision, when
// the view first asks for it.
class MessageListModel : public QAbstractListModel, public SearchSource {
    Q_OBJECT

public:
    enum class Kind {
        User,
        Assistant,
        AssistantStreaming,
        ToolRequest,
        ToolResult,
        ToolApprovalRequest,
        Error,
        Info,
        CompressedContext,
        Other,
    };
    Q_ENUM(Kind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        IsUserRole,
        MessageIdRole,
        TextRole,
        // Right to left by the first strong character of the text.
        RtlRole,
        // The time line under the entry: its time, and the token usage of a finished reply.
        DisplayTimeRole,
        TokenUsageRole,
        // The tool panel's title; for a request, its sections as {name, markdown} maps.
        ToolTitleRole,
        ToolSectionsRole,
        // A tool result: its markdown, whether it was JSON (shown with an inner space), whether
        // the tool failed.
        ResultMarkdownRole,
        ResultStructuredRole,
        IsErrorRole,
        // An approval request: "NAME needs approval to execute.", the call id (empty when
        // absent) and the arguments as markdown.
        ApprovalTextRole,
        ApprovalCallIdRole,
        ApprovalArgumentsRole,
        ExpandedRole,
        RevisionRole,
        // What a screen reader says of the entry before its text: who and when, or the tool.
        AccessibleLabelRole,
    };
    Q_ENUM(Role)

    MessageListModel(const MessageService& store, const Clock& clock, QObject* parent = nullptr);
    ~MessageListModel() override;

    // Brings the rows in line with the store: cheap when only entries changed.
    void sync();
    // The panel of `messageId` was opened or closed in the store.
    void expandedChanged(const QString& messageId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static Kind kindOf(const QString& type);

    // What find reads of an entry: the texts its view shows, markdown as it reads rendered.
    RowKey searchKey(int row) const override;
    QList<SearchField> searchFields(int row) const override;

signals:
    // A streamed reply became a final one.
    void replyFinished(const QString& text);
    // An approval request came into the list.
    void approvalRequested(const QString& toolName);

private:
    struct Shown {
        Kind kind;
        QString text;
        bool isUser;
        bool rtl;
        QString displayTime;
        QString tokenUsage;
        QString toolTitle;
        QVariantList toolSections;
        QString resultMarkdown;
        bool resultStructured;
        bool isError;
        QString approvalText;
        QString approvalCallId;
        QString approvalArguments;
        QString accessibleLabel;
    };
    // A long history has a million rows, of which the view reads a few: what a row shows is
    // kept apart, and only for the rows that were read.
    struct Row {
        std::shared_ptr<ChatMessage> message;
        std::uint64_t revision = 0;
        bool expanded = false;
        QString type;
        // Computed on the view's first read of this revision.
        mutable std::unique_ptr<Shown> shown;
    };
    Row rowFor(const std::shared_ptr<ChatMessage>& message) const;
    Shown show(const ChatMessage& message) const;
    static QString accessibleLabel(const Shown& shown);
    const Shown& shownOf(const Row& row) const;
    bool listChanged() const;
    void reconcile();
    void updateRow(int row);
    // The number of rows removed.
    int removeRun(int first, int last);
    void indexRows();

    const MessageService& store_;
    const Clock& clock_;
    std::vector<Row> rows_;
    QHash<const ChatMessage*, int> rowOf_;
    bool syncQueued_ = false;
};
