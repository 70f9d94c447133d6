// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "service_options.h"

#include <QHash>
#include <QTcpServer>

class QTcpSocket;

namespace devservice {

class RequestGate;

// Takes the service's TCP connections and passes each to the HTTP server once its request head has
// arrived whole and declares nothing beyond the limits; the rest are answered here:
//
//   431  the request line and headers are longer than maxHeaderBytes
//   413  the declared body is longer than maxBodyBytes
//   411  the body is chunked, so that its length is not known before it arrives
//   400  a header line is folded, which readers may split differently
//   503  maxConnections are open already
//
// It listens with a queue of maxConnections, so that as many connections as it serves can wait
// for it while it is busy (the system may hold the queue shorter, at net.core.somaxconn).
// A connection whose request has not arrived whole within requestTimeoutMs is closed. Every
// socket sends without delay: a reply goes out frame by frame, each frame one small write, and
// Nagle's algorithm would hold the second one back until the peer's delayed acknowledgement,
// some 40 ms later.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT

public:
    explicit GuardedTcpServer(const ConnectionLimits& limits, QObject* parent = nullptr);
    ~GuardedTcpServer() override;

    // The socket's request has arrived whole: its time-out ends.
    void requestArrived(QTcpSocket* socket);
    qsizetype openConnections() const { return gates_.size(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class RequestGate;
    void release(QTcpSocket* socket);
    void refuseConnection(qintptr descriptor);

    ConnectionLimits limits_;
    QHash<QTcpSocket*, RequestGate*> gates_;
    // Whether connections are being refused; the log says when that starts and ends.
    bool full_ = false;
};

} // namespace devservice
