#pragma once

#include <QAbstractHttpServer>

namespace devservice {

class ChannelHub;
class RestApi;

// One port for both interfaces: HTTP requests go to the REST interface, WebSocket upgrades to
// the channel hub.
class DevServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    DevServer(RestApi& rest, ChannelHub& hub, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    RestApi& rest_;
    ChannelHub& hub_;
};

} // namespace devservice
