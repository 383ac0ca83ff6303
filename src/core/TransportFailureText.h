#pragma once

#include <QNetworkReply>
#include <QString>

namespace vondrel {

// What a request that got no HTTP answer shows the user, in the language chosen when asked:
// one text of ours for every transport failure, so the HTTP client's English text never
// reaches a banner or a card (it goes to the diagnostic log instead). `localized` false
// gives the English text, for what() and the log.
QString transportFailureText(QNetworkReply::NetworkError code, bool localized = true);

} // namespace vondrel
