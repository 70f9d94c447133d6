// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The texts the window benchmarks show: replies of realistic markdown, a long mixed history as
// one load_history frame, and the channel frames of a streamed reply.

#include <QString>
#include <QStringList>

namespace window_texts {

// A reply of `size` characters: headings, paragraphs with inline markup and links, bullet and
// numbered lists, short code blocks and, every few sections, a long one.
QString realisticReply(int size);

// One line of `size` characters without a space.
QString unbrokenLine(int size);

// A load_history frame of `entries` entries, oldest first: the user's messages, replies (one
// in twenty long), tool requests and results, errors and notices.
QString historyFrame(qint64 conversationId, int entries);

QString messageStartFrame(const QString& messageId);
QString messageDeltaFrame(const QString& delta);
QString messageEndFrame();
QString toolResultFrame(const QString& result);

// `text` cut into deltas of `size` characters.
QStringList deltas(const QString& text, int size);

} // namespace window_texts
