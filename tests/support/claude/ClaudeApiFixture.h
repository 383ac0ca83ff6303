#pragma once

#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "claude/ClaudeApi.h"

#include <QNetworkAccessManager>

namespace vondrel::test {

// A fresh home, a loopback server and a ClaudeApi pointed at it; members are destroyed in
// reverse order, so the API goes before the network it uses.
struct ClaudeApiFixture {
    TempHome home;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    ClaudeApi api{Endpoints::allAt(server.url()), &network};
};

} // namespace vondrel::test
